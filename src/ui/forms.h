#pragma once
// The editor's seven windows. Each is a single instance for the whole run, created hidden
// at start-up (main window first) and reused by every command that shows it. The main
// window owns the six dialogs; whoever shows one is handed them as EditorDialogs.

#include <memory>

namespace brenvik::ui {

class TMainFrm;
class TRseFrm;
class TSteFrm;
class TSeFrm;
class TOeFrm;
class TEtpeFrm;
class THexFrm;

// The main window, while a Forms object exists.
extern TMainFrm* MainFrm;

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
// OeFrm, EtpeFrm, HexFrm) and destroys it when it goes out of scope. One Forms object
// exists at a time.
class Forms {
public:
    Forms();
    ~Forms();
    Forms(const Forms&) = delete;
    Forms& operator=(const Forms&) = delete;

private:
    std::unique_ptr<TMainFrm> mainWindow_;
};

} // namespace brenvik::ui
