#pragma once
// The editor's seven windows. Each is a single instance for the whole run, created hidden
// at start-up (main window first) and reused by every command that shows it.

#include <memory>

namespace brenvik::ui {

class TMainFrm;
class TRseFrm;
class TSteFrm;
class TSeFrm;
class TOeFrm;
class TEtpeFrm;
class THexFrm;

extern TMainFrm* MainFrm;
extern TRseFrm* RseFrm;
extern TSteFrm* SteFrm;
extern TSeFrm* SeFrm;
extern TOeFrm* OeFrm;
extern TEtpeFrm* EtpeFrm;
extern THexFrm* HexFrm;

// Creates the windows in the order MainFrm, RseFrm, SteFrm, SeFrm, OeFrm, EtpeFrm, HexFrm,
// the dialogs owned by the main window, and destroys them when it goes out of scope.
// One Forms object exists at a time.
class Forms {
public:
    Forms();
    ~Forms();
    Forms(const Forms&) = delete;
    Forms& operator=(const Forms&) = delete;

private:
    std::unique_ptr<TMainFrm> mainWindow_; // the dialogs are its children
};

} // namespace brenvik::ui
