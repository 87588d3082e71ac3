#pragma once

// `design tokens dark|light ACCENT PALETTE [simple]` and `design theme dark|light ACCENT PALETTE`;
// each takes the arguments after its own name.
namespace harlix::inspect {
int designTokensCommand(int argc, char** argv);
int designThemeCommand(int argc, char** argv);
}  // namespace harlix::inspect
