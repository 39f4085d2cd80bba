#include "app/document/ProgramFlags.h"

std::atomic<bool> AppReady{false};
std::atomic<bool> BlockDiagramMode{false};
std::atomic<bool> ExperimentalMode{false};
std::atomic<bool> ExperimentalModeH{false};
std::atomic<bool> ExperimentalModeG{false};
std::atomic<bool> SpaceHeld{false};
std::string ProgramVersionText;

void ResetProgramFlags() {
  AppReady = false;
  BlockDiagramMode = false;
  ExperimentalMode = false;
  ExperimentalModeH = false;
  ExperimentalModeG = false;
  SpaceHeld = false;
  ProgramVersionText.clear();
}
