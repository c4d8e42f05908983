#pragma once
// File -> Merge mods...: the original and the mods' versions of one template (their order is
// the load order), the conflicts between the mods, and a choice for each: a mod's value, or a
// value typed for one of a grid-editable type. Merge runs the merge with those choices; the
// caller opens the result.

#include "compare/mod_merge.h"
#include "document/document.h"
#include "ui/dialog_base.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Ui {
class TMergeModsFrm;
}

namespace brenvik::ui {

class TMergeModsFrm : public EditorDialog {
    Q_OBJECT
public:
    TMergeModsFrm(QWidget* parent, Prompts& prompts, QString startFolder);
    ~TMergeModsFrm() override;

public: // what a caller (or a test) reads and sets
    void SetOriginal(const QString& path);
    void AddMod(const QString& path);
    [[nodiscard]] const QStringList& Mods() const { return mods_; }
    // The grid's columns: where, the original's value, one per mod, the value typed.
    [[nodiscard]] int ConflictCount() const;
    [[nodiscard]] QString Cell(int row, int column) const;
    [[nodiscard]] static int ModColumn(int mod) { return 2 + mod; }
    [[nodiscard]] int TypedColumn() const { return 2 + static_cast<int>(mods_.size()); }

    // After Merge: the original's path, the merged document and how many mods went in.
    [[nodiscard]] const std::string& OriginalPath() const { return originalPath_; }
    [[nodiscard]] const TemplateDocument& Merged() const { return merged_; }

private:
    struct Choice {
        std::optional<std::size_t> Mod;
        QString Typed;
    };
    void ChooseOriginal();
    void ChooseMod();
    void RemoveMod();
    void MoveMod(int by);
    void ModsChanged();
    // The conflicts of the inputs as they stand, each with the choice made for it.
    void FindConflicts();
    void FillGrid();
    void CellChanged(int row, int column);
    void AllFromThisMod();
    void Merge();
    // The merge with the choices made; false when a conflict is left.
    bool RunMerge(TemplateDocument& result, std::vector<ModConflict>& conflicts);
    // The template at path, read once while the dialog lists it.
    [[nodiscard]] const TemplateDocument& Read(const QString& path);

    std::unique_ptr<::Ui::TMergeModsFrm> ui_;
    QString folder_;
    QString original_;
    QStringList mods_;
    std::vector<ModConflict> conflicts_;
    std::map<std::string, Choice> choices_;    // by where the conflict is
    std::map<QString, TemplateDocument> read_; // by path
    bool filling_ = false;
    std::string originalPath_;
    TemplateDocument merged_;
};

} // namespace brenvik::ui
