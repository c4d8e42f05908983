#pragma once
// The class list's rows: the names of the document's classes as they were read, made only
// for the rows the view asks for, so that a template of hundreds of thousands of classes
// costs nothing per class to show.

#include "document/document.h"

#include <QAbstractListModel>

namespace brenvik::ui {

class ClassListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // doc is the window's document, which outlives the model; it may be replaced as a whole.
    explicit ClassListModel(const TemplateDocument& doc, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

    // Shows the first count classes of the document (as far as a read got), dropping the
    // rows and the selection shown before.
    void ShowClasses(int count);

private:
    const TemplateDocument& doc_;
    int shown_ = 0;
};

} // namespace brenvik::ui
