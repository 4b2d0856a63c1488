// Boxes with double frames and shadows on the text screen.
#pragma once

#include <string_view>

void WriteAt(int column, int row, std::string_view text);
char CharAt(int column, int row);
void ShadeArea(int x1, int y1, int x2, int y2);
void FillArea(int x1, int y1, int x2, int y2);
void DrawFrame(int x1, int y1, int x2, int y2, int colour, int background);
void DrawBox(int x1, int y1, int x2, int y2, int colour, int background);
