#include "entry/Entry.h"

int main(int argc, char** argv) {
  return orvalo::RunProgram(argc, argv);
}
