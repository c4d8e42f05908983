#pragma once
// The class list's rows: the names of the document's classes as they were read, made only
// for the rows the view asks for, so that a template of hundreds of thousands of classes
// costs nothing per class to show. A class with a value that differs from the file as opened
// is marked, and so, while the session compares with a reference, is a class that differs
// from the reference or that the reference lacks.

#include "session/editing_session.h"

#include <QAbstractListModel>

namespace brenvik::ui {

class ClassListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // session is the window's, which outlives the model; its document may be refilled.
    explicit ClassListModel(const EditingSession& session, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

    // Shows the first count classes of the document (as far as a read got), dropping the
    // rows and the selection shown before.
    void ShowClasses(int count);
    // The marks may have changed: the rows in view ask again.
    void MarksChanged();

private:
    const EditingSession& session_;
    int shown_ = 0;
};

} // namespace brenvik::ui
