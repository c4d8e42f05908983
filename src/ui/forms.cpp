#include "ui/forms.h"

#include "ui/UHex.h"
#include "ui/UMain.h"
#include "ui/Uetpe.h"
#include "ui/Uoe.h"
#include "ui/Urse.h"
#include "ui/Use.h"
#include "ui/Uste.h"

#include <cassert>

namespace brenvik::ui {

TMainFrm* MainFrm = nullptr;
TRseFrm* RseFrm = nullptr;
TSteFrm* SteFrm = nullptr;
TSeFrm* SeFrm = nullptr;
TOeFrm* OeFrm = nullptr;
TEtpeFrm* EtpeFrm = nullptr;
THexFrm* HexFrm = nullptr;

Forms::Forms() {
    assert(MainFrm == nullptr);
    mainWindow_ = std::make_unique<TMainFrm>();
    MainFrm = mainWindow_.get();
    RseFrm = new TRseFrm(MainFrm, MainFrm->Skills());
    SteFrm = new TSteFrm(MainFrm);
    SeFrm = new TSeFrm(MainFrm, *SteFrm);
    OeFrm = new TOeFrm(MainFrm);
    EtpeFrm = new TEtpeFrm(MainFrm);
    HexFrm = new THexFrm(MainFrm);
}

Forms::~Forms() {
    HexFrm = nullptr;
    EtpeFrm = nullptr;
    OeFrm = nullptr;
    SeFrm = nullptr;
    SteFrm = nullptr;
    RseFrm = nullptr;
    MainFrm = nullptr;
    mainWindow_.reset();
}

} // namespace brenvik::ui
