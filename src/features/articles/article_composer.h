#pragma once
// The article composer: a modal dialog for a title, a description and a body in Markdown or
// HTML with photos, tables, formulas and code; "Прикрепить PDF" renders the article and closes
// the dialog with the file and its caption. composeArticle (articles.h) opens it.

#include "features/articles/articles.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class AppState;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QAbstractButton;
class KitSegmentedBase;

class ArticleComposer : public QDialog {
public:
    /// The renderer the dialog calls: renderArticle, or a test's own.
    using Renderer = QCoro::Task<QByteArray> (*)(bool html, QList<QByteArray> photos, bool serif, QString body,
                                                 QString description, QString title);
    static void setRenderer(Renderer renderer);

    explicit ArticleComposer(AppState &state, QWidget *parent = nullptr);

    /// The article once "Прикрепить PDF" finished; none after "Отмена" or a close.
    const std::optional<ArticleResult> &result() const { return _result; }

    /// Replaces the body's selection (the end of the text when the body was never focused) with
    /// the button's text and puts the caret after it.
    void insert(ArticleInsert kind);
    /// Renders and closes with the result, or shows why not.
    QCoro::Task<> finish();
    /// Asks for a picture; when one comes while the dialog is open, appends it and its placeholder.
    QCoro::Task<> addPhoto();

    void setHtml(bool html);
    void setSerif(bool serif);

    bool busy() const { return _busy; }
    std::optional<QString> error() const { return _error; }
    const QList<QByteArray> &photos() const { return _photos; }
    QLineEdit *titleField() const { return _title; }
    QLineEdit *descriptionField() const { return _description; }
    QPlainTextEdit *bodyField() const { return _body; }
    QPushButton *attachButton() const { return _attach; }
    QPushButton *cancelButton() const { return _cancel; }
    QAbstractButton *toolButton(ArticleInsert kind) const;

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _build();
    void _refresh();
    void _applyStyle();
    void _startFinish();
    void _startPhoto();

    AppState &_state;
    QLineEdit *_title = nullptr;
    QLineEdit *_description = nullptr;
    QLabel *_titleCount = nullptr;
    QLabel *_descriptionCount = nullptr;
    QLabel *_bodyLabel = nullptr;
    QPlainTextEdit *_body = nullptr;
    KitSegmentedBase *_formatChooser = nullptr;
    KitSegmentedBase *_fontChooser = nullptr;
    QList<QAbstractButton *> _tools;
    QLabel *_errorLabel = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_attach = nullptr;
    QList<QLabel *> _captions;
    QList<QByteArray> _photos;
    bool _html = false;
    bool _serif = false;
    bool _busy = false;
    bool _closed = false;
    bool _bodyFocused = false;
    std::optional<QString> _error;
    std::optional<ArticleResult> _result;
};
