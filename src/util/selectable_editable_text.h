#pragma once
// The one-line editable text of the app's forms. Until the composer's editable text lands it is
// a plain QLineEdit under its final name, so that the forms already use the name they will keep.

#include <QLineEdit>

class SelectableEditableText : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
};
