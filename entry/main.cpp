/*
 * Catches termination signals first, then runs the program, which releases them for settings.
 */
#include "entry/Entry.h"

int main(int argc, char** argv) {
  orvalo::CatchSignalsAtStart();
  return orvalo::RunProgram(argc, argv);
}
