/*
 * Hands the command line to VantorelMain and returns its exit code.
 */
#include "app/VantorelApplication.h"

int main(int argc, char** argv) { return VantorelMain(argc, argv); }
