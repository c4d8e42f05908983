#pragma once
// Every command handler runs inside this guard: an error ends only that command and is
// shown to the user; the window stays usable and nothing is rolled back.

#include <functional>

namespace brenvik::ui {

class Prompts;

// Runs command. A Refusal is shown through prompts in a plain message box; the core's other
// errors, and anything else thrown, in the application's error box. Returns true when
// command ended without an error.
bool RunCommand(Prompts& prompts, const std::function<void()>& command);

} // namespace brenvik::ui
