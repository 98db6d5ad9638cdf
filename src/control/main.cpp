#include "control/program.h"

int main(int argc, char** argv) {
  return kombalt::programMain(argc, argv) & 0xFF;
}
