/*
 * Turns an exception from a command into a message and a false result.
 */
#include "ui/command_guard.h"

#include "document/errors.h"
#include "ui/prompts.h"
#include "ui/qt_text.h"

#include <exception>
#include <new>

namespace brenvik::ui {

bool RunCommand(Prompts& prompts, const std::function<void()>& command) {
    // Handlers are tried in order: bad_alloc is itself a std::exception, so its handler must stand
    // before the general one.
    try {
        command();
        return true;
    } catch (const Refusal& refusal) {
        prompts.ShowMessage(ErrorText(refusal));
    } catch (const std::bad_alloc&) {
        prompts.ShowError(QStringLiteral("Out of memory"));
    } catch (const std::exception& error) {
        prompts.ShowError(ErrorText(error));
    }
    return false;
}

} // namespace brenvik::ui
