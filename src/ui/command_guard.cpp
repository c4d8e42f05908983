#include "ui/command_guard.h"

#include "document/errors.h"
#include "ui/prompts.h"
#include "ui/qt_text.h"

#include <exception>
#include <new>

namespace brenvik::ui {

bool RunCommand(const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const Refusal& refusal) {
        UserPrompts().ShowMessage(ErrorText(refusal));
    } catch (const std::bad_alloc&) {
        UserPrompts().ShowError(QStringLiteral("Out of memory"));
    } catch (const std::exception& error) {
        UserPrompts().ShowError(ErrorText(error));
    }
    return false;
}

} // namespace brenvik::ui
