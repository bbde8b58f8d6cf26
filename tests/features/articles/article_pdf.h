#pragma once
// Reading an article PDF back in tests, the gallery and the benchmark: pages, text, positions of
// text and the document information through Qt Pdf.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QRectF>
#include <QString>
#include <QTemporaryFile>

#include <memory>

namespace testing_support {

class ArticlePdf {
public:
    explicit ArticlePdf(const QByteArray &bytes) {
        _file.open();
        _file.write(bytes);
        _file.flush();
        _document.load(_file.fileName());
    }
    bool ready() const { return _document.status() == QPdfDocument::Status::Ready; }
    int pages() const { return _document.pageCount(); }
    QSizeF pageSize(int page = 0) const { return _document.pagePointSize(page); }
    QString text(int page) { return _document.getAllText(page).text(); }
    QString info(QPdfDocument::MetaDataField field) const { return _document.metaData(field).toString(); }
    /// The box of `length` characters from `index` on `page`, in points from the page's top left.
    QRectF box(int page, int index, int length = 1) {
        return _document.getSelectionAtIndex(page, index, length).boundingRectangle();
    }
    /// The page's text without any white space. The reader breaks lines by its own reading of the
    /// page (a sparse page of table columns reads as vertical text, one character a line), so
    /// tests compare characters, not the breaks it adds.
    QString compact(int page) {
        QString out;
        for (const QChar c : text(page))
            if (!c.isSpace()) out += c;
        return out;
    }
    /// The box of occurrence `nth` (from 0) of `needle` (without blanks) on `page`, found in the
    /// compact text; empty when it is not there.
    QRectF find(int page, const QString &needle, int nth = 0) {
        const QString all = text(page);
        QString flat;
        QList<int> at;
        for (qsizetype i = 0; i < all.size(); ++i)
            if (!all[i].isSpace()) {
                flat += all[i];
                at.append(static_cast<int>(i));
            }
        qsizetype found = -1;
        for (int n = 0; n <= nth; ++n) {
            found = flat.indexOf(needle, found + 1);
            if (found < 0) return {};
        }
        QRectF box;
        for (qsizetype i = found; i < found + needle.size(); ++i) box |= this->box(page, at[i]);
        return box;
    }
    QImage render(int page, QSize size) { return _document.render(page, size); }

private:
    QTemporaryFile _file;
    QPdfDocument _document;
};

}  // namespace testing_support
