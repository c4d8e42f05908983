#pragma once
// The editor's seven windows. Each is a single instance for the whole run, created hidden
// at start-up (main window first) and reused by every command that shows it. The main
// window owns the six dialogs; whoever shows one is handed them as EditorDialogs.

#include <memory>

namespace brenvik::ui {

class Prompts;
class TMainFrm;
class TRseFrm;
class TSteFrm;
class TSeFrm;
class TOeFrm;
class TEtpeFrm;
class THexFrm;

// The six dialogs, in the order they are created.
struct EditorDialogs {
    TRseFrm& RseFrm;
    TSteFrm& SteFrm;
    TSeFrm& SeFrm;
    TOeFrm& OeFrm;
    TEtpeFrm& EtpeFrm;
    THexFrm& HexFrm;
};

// Creates the main window (which creates its dialogs in the order RseFrm, SteFrm, SeFrm,
// OeFrm, EtpeFrm, HexFrm), asking the user through prompts, and destroys it when it goes
// out of scope. prompts must outlive the Forms.
class Forms {
public:
    explicit Forms(Prompts& prompts);
    ~Forms();
    Forms(const Forms&) = delete;
    Forms& operator=(const Forms&) = delete;

    [[nodiscard]] TMainFrm& MainWindow() const { return *mainWindow_; }

private:
    std::unique_ptr<TMainFrm> mainWindow_;
};

} // namespace brenvik::ui
