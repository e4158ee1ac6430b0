#pragma once

// Opens the start window, modeless and without owner.
void OpenStartWindow();
