# A display server that takes connections on the socket $1 and never answers
# them: a program that connects waits in its start-up for as long as this runs.
import socket
import sys

server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(sys.argv[1])
server.listen(16)
print("ready", flush=True)
held = []
while True:
    connection, _ = server.accept()
    held.append(connection)
    print("connected", flush=True)
