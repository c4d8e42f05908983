#pragma once
// The prompts of the editor's benchmarks: no dialog may stop a benchmark. Messages (the missing
// skills file) go to standard error; an error box or a question ends the run.

#include "ui/prompts.h"

#include <cstdio>
#include <cstdlib>

namespace brenvik::bench {

class QuietPrompts : public ui::Prompts {
public:
    explicit QuietPrompts(const char* program) : program_(program) {}
    void ShowMessage(const QString& text, const QString&) override {
        std::fprintf(stderr, "%s: message: %s\n", program_, text.toUtf8().constData());
    }
    void ShowError(const QString& text) override { Stop(text); }
    void ShowWarning(const QString& text, const QString&) override { Stop(text); }
    bool Confirm(const QString& text, ui::Answer) override { Stop(text); }
    ui::SaveChanges AskSaveChanges(const QString& fileName) override {
        Stop(ui::SaveChangesQuestion(fileName));
    }
    bool AskDiscardChanges(const QString& fileName) override {
        Stop(ui::DiscardChangesQuestion(fileName));
    }
    std::optional<QString> OpenFileName(const QString&) override { return std::nullopt; }
    std::optional<QString> SaveFileName(const QString&) override { return std::nullopt; }

private:
    [[noreturn]] void Stop(const QString& text) const {
        std::fprintf(stderr, "%s: %s\n", program_, text.toUtf8().constData());
        std::exit(1);
    }
    const char* program_;
};

} // namespace brenvik::bench
