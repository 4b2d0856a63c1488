// The program driver: start-up (with the direct run), the main loop and
// shutdown.
#pragma once

#include <string>
#include <vector>

void StartUp(const std::vector<std::string>& arguments);
void DirectRun(const std::string& argument);
void MainLoop();
void ShutDown();
// The whole run; returns the exit code of a normal end.
int RunProgram(const std::vector<std::string>& arguments);
// Puts every part's state back as at program start, the catalogue released
// and the mouse layer's and the runner's own state included, so that a test
// can start clean.
void ResetProgramState();
