// The browser's list rows, selection and status texts.
#pragma once

#include <cstdint>

constexpr int ListRows = 16;  // the list rows of the browser screen

void ShowList();
std::int16_t SelectedIndex();
std::int16_t GroupPosition(std::int16_t index);
