#include "features/chat/document_viewer/document_viewer.h"

#include "app/root_navigator.h"
#include "l10n/l10n.h"
#include "services/attachment_bytes.h"
#include "state/app_state.h"
#include "theme/fixed_tokens.h"
#include "theme/watch_tokens.h"
#include "util/log.h"
#include "util/text_style.h"
#include "widgets/hover_button.h"
#include "widgets/svg_icon.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfDocument>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextLayout>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define HADREL_LAY_AVX2 1
#endif

namespace {

constexpr double kBarHeight = 56;
constexpr double kBarPad = 12;
constexpr double kIconButton = 36;
constexpr double kTitleSize = 15;
constexpr int kTextInset = 16;
constexpr double kErrorBarHeight = 40;
constexpr double kErrorBarWidth = 260;
constexpr int kErrorBarMs = 2500;
constexpr double kWheelZoomStep = 1.15;
constexpr double kTitleLineWidth = 0x01000000;  // wider than any name: the title never wraps

constexpr auto kBackIcon = "M15 5l-7 7 7 7";
constexpr auto kDownloadIcon = "M12 4v11M7 10l5 5 5-5M5 20h14";

// Names the PDF documents' byte buffers apart ("attachment-<n>").
std::atomic<qint64> g_pdfBuffers{0};

QWidget *iconButton(AppState &state, const char *icon, const QString &name, std::function<void()> tap,
                    QWidget *parent) {
    auto *glyph = new SvgIcon({.path = QString::fromLatin1(icon), .size = 22, .color = state.tokens()->text});
    auto *button = new HoverButton(glyph,
                                   {.onTap = std::move(tap),
                                    .hover = state.tokens()->hover,
                                    .radius = kIconButton / 2,
                                    .width = kIconButton,
                                    .height = kIconButton},
                                   parent);
    button->setAccessibleName(name);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A bar button of iconButton in the theme's colours; nothing is set again that already holds.
void styleIconButton(QWidget *button, const ThemeTokens &t) {
    auto *hover = static_cast<HoverButton *>(button);
    if (hover->args().hover != t.hover) {
        HoverButtonArgs args = hover->args();
        args.hover = t.hover;
        hover->setArgs(std::move(args));
    }
    if (auto *glyph = dynamic_cast<SvgIcon *>(hover->child()); glyph && glyph->args().color != t.text) {
        SvgIconArgs args = glyph->args();
        args.color = t.text;
        glyph->setArgs(std::move(args));
    }
}

// Fonts and palettes are set only when they change: each setting repolishes.
void setFontAndColours(QWidget *widget, const QFont &font,
                       std::initializer_list<std::pair<QPalette::ColorRole, QColor>> colours) {
    if (widget->font() != font) widget->setFont(font);
    QPalette palette = widget->palette();
    bool changed = false;
    for (const auto &[role, colour] : colours) {
        if (palette.color(role) == colour) continue;
        palette.setColor(role, colour);
        changed = true;
    }
    if (changed) widget->setPalette(palette);
}

void styleCentredText(QLabel *label, const ThemeTokens &t) {
    setFontAndColours(label, ts(t.dim, {.size = 14}).font(), {{QPalette::WindowText, t.dim}});
}

void styleTextBody(QPlainTextEdit *text, const ThemeTokens &t) {
    setFontAndColours(text, ts(t.text, {.size = 13.5}).font(),
                      {{QPalette::Base, t.panelChat}, {QPalette::Text, t.text}});
}

QLabel *centredText(AppState &state, const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    styleCentredText(label, *state.tokens());
    return label;
}

// The progress indicator: a turning arc while it is on screen.
class Progress : public QWidget {
public:
    explicit Progress(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(QStringLiteral("DocumentProgress"));
        _spin.setStartValue(0.0);
        _spin.setEndValue(360.0);
        _spin.setDuration(1000);
        _spin.setLoopCount(-1);
        connect(&_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

protected:
    void showEvent(QShowEvent *) override {
        if (!_state.motionReduced()) _spin.start();
    }
    void hideEvent(QHideEvent *) override { _spin.stop(); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(width() / 2.0 - 14, height() / 2.0 - 14, 28, 28);
        p.setPen(QPen(_state.tokens()->accent, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(box, int(-_spin.currentValue().toDouble() * 16), 270 * 16);
    }

private:
    AppState &_state;
    QVariantAnimation _spin;
};

// Pages whose sizes are read per turn of the event loop once the PDF view has painted.
constexpr int kMeasureBatch = 8;

#if defined(HADREL_LAY_AVX2)
// Eight pixels at a time for layRow below, where the processor has the wider registers: the same
// arithmetic on twice as many lanes, and half as many stores over the long blank runs.
__attribute__((target("avx2"))) inline __m256i scaled8(__m256i t) {
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), _mm256_set1_epi16(0x80)),
                             8);
}

// Four pixels spread over the 16-bit lanes, on paper spread the same way; the alpha lanes come out
// as 255.
__attribute__((target("avx2"))) inline __m256i lay8Lanes(__m256i four, __m256i paperLanes) {
    const __m256i a =
        _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(four, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    return _mm256_add_epi16(scaled8(_mm256_mullo_epi16(four, a)),
                            scaled8(_mm256_mullo_epi16(paperLanes, _mm256_sub_epi16(_mm256_set1_epi16(0xff), a))));
}

__attribute__((target("avx2"))) inline void lay8(const __m256i *from, __m256i *to, __m256i paper8) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphas = _mm256_set1_epi32(int(0xff000000u));
    const __m256i eight = _mm256_loadu_si256(from);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(eight, zero)) == -1) {
        _mm256_storeu_si256(to, paper8);
    } else if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(eight, alphas), alphas)) != -1) {
        const __m256i paperLanes = _mm256_unpacklo_epi8(paper8, zero);
        const __m256i out = _mm256_packus_epi16(lay8Lanes(_mm256_unpacklo_epi8(eight, zero), paperLanes),
                                                lay8Lanes(_mm256_unpackhi_epi8(eight, zero), paperLanes));
        _mm256_storeu_si256(to, _mm256_or_si256(out, alphas));
    } else if (to != from) {
        _mm256_storeu_si256(to, eight);  // solid: already what the paper shows
    }
}

// Lays the row's pixels sixteen at a time; returns how many it laid (the rest are fewer than 16).
__attribute__((target("avx2"))) int layRowAvx2(const QRgb *from, QRgb *to, int w, QRgb paper) {
    const __m256i paper8 = _mm256_set1_epi32(int(paper));
    int x = 0;
    for (; x + 16 <= w; x += 16) {
        const auto *in = reinterpret_cast<const __m256i *>(from + x);
        auto *out = reinterpret_cast<__m256i *>(to + x);
        const __m256i any = _mm256_or_si256(_mm256_loadu_si256(in), _mm256_loadu_si256(in + 1));
        if (_mm256_testz_si256(any, any)) {
            _mm256_storeu_si256(out, paper8);
            _mm256_storeu_si256(out + 1, paper8);
        } else {
            lay8(in, out, paper8);
            lay8(in + 1, out + 1, paper8);
        }
    }
    return x;
}

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// `w` pixels of a rendered page (straight alpha over nothing) laid on `paper`, from `from` to `to`
// (the same row, or a row of another image): opaque, each channel c * a / 255 + paper * (255 - a)
// / 255, both rounded as (t + t / 256 + 128) / 256, which is the blend a painter makes of the
// premultiplied page over the paper. Blank and solid pixels come in long runs, which are passed
// over sixteen and four at a time.
void layRow(const QRgb *from, QRgb *to, int w, QRgb paper) {
    const auto byteMul = [](uint x, uint a) {
        uint t = (x & 0xff00ff) * a;
        t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
        x = ((x >> 8) & 0xff00ff) * a;
        x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
        return x | t;
    };
    const auto laid = [&](QRgb pixel) { return qPremultiply(pixel) + byteMul(paper, 255 - qAlpha(pixel)); };
    int x = 0;
#if defined(HADREL_LAY_AVX2)
    if (hasAvx2()) x = layRowAvx2(from, to, w, paper);
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i paper4 = _mm_set1_epi32(int(paper));
    const __m128i paperLanes = _mm_unpacklo_epi8(paper4, zero);
    const __m128i alphas = _mm_set1_epi32(int(0xff000000u));
    const __m128i full = _mm_set1_epi16(0xff);
    const __m128i half = _mm_set1_epi16(0x80);
    const auto scaled = [&](__m128i t) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
    };
    // Two pixels spread over the 16-bit lanes; the alpha lanes come out as 255.
    const auto lay = [&](__m128i two) {
        const __m128i a =
            _mm_shufflehi_epi16(_mm_shufflelo_epi16(two, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        return _mm_add_epi16(scaled(_mm_mullo_epi16(two, a)),
                             scaled(_mm_mullo_epi16(paperLanes, _mm_sub_epi16(full, a))));
    };
    const auto lay4 = [&](const __m128i *in, __m128i *out) {
        const __m128i four = _mm_loadu_si128(in);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(four, zero)) == 0xffff) {
            _mm_storeu_si128(out, paper4);
        } else if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(four, alphas), alphas)) != 0xffff) {
            const __m128i laid4 =
                _mm_packus_epi16(lay(_mm_unpacklo_epi8(four, zero)), lay(_mm_unpackhi_epi8(four, zero)));
            _mm_storeu_si128(out, _mm_or_si128(laid4, alphas));
        } else if (static_cast<const void *>(out) != in) {
            _mm_storeu_si128(out, four);  // solid: already what the paper shows
        }
    };
    for (; x + 16 <= w; x += 16) {
        const auto *in = reinterpret_cast<const __m128i *>(from + x);
        auto *out = reinterpret_cast<__m128i *>(to + x);
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(in), _mm_loadu_si128(in + 1)),
                                         _mm_or_si128(_mm_loadu_si128(in + 2), _mm_loadu_si128(in + 3)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, zero)) == 0xffff) {
            for (int i = 0; i < 4; ++i) _mm_storeu_si128(out + i, paper4);
        } else {
            for (int i = 0; i < 4; ++i) lay4(in + i, out + i);
        }
    }
    for (; x + 4 <= w; x += 4) lay4(reinterpret_cast<const __m128i *>(from + x), reinterpret_cast<__m128i *>(to + x));
#endif
    for (; x < w; ++x) to[x] = laid(from[x]);
}

// A rendered page laid on its paper in its own pixels: opaque, so that painting it is a plain
// copy with nothing filled under it.
QImage onPaper(QImage image) {
    if (image.isNull()) return image;
    if (image.format() != QImage::Format_ARGB32) image = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb paper = fixed::kDocumentPaper.rgba();
    uchar *bits = image.bits();
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(bits + y * image.bytesPerLine());
        layRow(line, line, image.width(), paper);
    }
    image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

// Lays `page` (a render as it comes, straight alpha) on its paper straight into the image `p`
// paints on, at `target` in the painter's coordinates and within the painter's clip: one pass
// over the pixels where laying it on paper in its own and then copying those takes two. False
// where `p` is no plain painter on such an image at the page's pixels (nothing is painted then).
bool layOnPaperInto(QPainter &p, const QRectF &target, const QImage &page) {
    QPaintEngine *engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || page.format() != QImage::Format_ARGB32) return false;
    QPaintDevice *device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    const QImage &canvas = *static_cast<const QImage *>(device);
    if (canvas.format() != QImage::Format_ARGB32_Premultiplied && canvas.format() != QImage::Format_RGB32) return false;
    if (p.hasClipping() || p.opacity() != 1.0 || p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QTransform &m = p.deviceTransform();
    if (m.type() > QTransform::TxScale || m.m11() <= 0 || m.m22() <= 0) return false;  // no turn, no mirror
    const QRectF mapped = m.mapRect(target);
    const QRect at = mapped.toRect();
    if (QRectF(at) != mapped || at.size() != page.size()) return false;
    const QRegion clip = engine->systemClip();
    QRegion region = clip.isEmpty() ? QRegion(at) : clip.intersected(at);
    region &= canvas.rect();
    const QRgb paper = fixed::kDocumentPaper.rgba();
    // The painter writes straight into the image's pixels, and so does this (through a const view
    // of them: asking for writable bits could detach the image from the painter).
    auto *bits = const_cast<uchar *>(canvas.constBits());
    const qsizetype stride = canvas.bytesPerLine();
    const uchar *pageBits = page.constBits();
    for (const QRect &r : region) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const auto *from = reinterpret_cast<const QRgb *>(pageBits + (y - at.top()) * page.bytesPerLine());
            auto *to = reinterpret_cast<QRgb *>(bits + y * stride);
            layRow(from + (r.left() - at.left()), to + r.left(), r.width(), paper);
        }
    }
    return true;
}

// Page `page` rendered at `size`: all of it laid on its paper, or when `rows` are fewer only its
// first rows as they come (straight alpha, laid on the paper as they are painted).
QImage renderPage(QPdfDocument &document, int page, QSize size, int rows) {
    if (rows >= size.height()) return onPaper(document.render(page, size));
    QPdfDocumentRenderOptions options;
    options.setScaledSize(size);
    // The clip's far edges are read as its last pixels: reaching a pixel further, the rows come
    // out as the top of the whole page's render.
    options.setScaledClipRect(QRect(0, 0, size.width() + 1, rows + 1));
    return document.render(page, QSize(size.width(), rows), options);
}

}  // namespace

// ---- The PDF view ---------------------------------------------------------------------------------

struct DocumentPdfView::Source {
    QBuffer buffer;
    QPdfDocument document;
    std::atomic<bool> closed{false};  // the view is gone: a render not yet begun is left out
};

DocumentPdfView::DocumentPdfView(QByteArray bytes, const QString &name, QWidget *parent)
    : QAbstractScrollArea(parent),
      _source(std::make_shared<Source>()) {
    setObjectName(QStringLiteral("DocumentPdf"));
    // The paint covers the whole viewport: nothing is filled under it, here or in the page.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(kScrollStep);
    horizontalScrollBar()->setSingleStep(kScrollStep);
    _measureTimer.setSingleShot(true);
    _measureTimer.setInterval(0);
    connect(&_measureTimer, &QTimer::timeout, this, [this] { _measureSome(); });
    _source->buffer.setData(std::move(bytes));
    _source->buffer.open(QIODevice::ReadOnly);
    QPdfDocument &document = _source->document;
    document.setObjectName(name);
    const auto start = [this] {
        QPdfDocument &doc = _source->document;
        if (doc.status() != QPdfDocument::Status::Ready || !_points.isEmpty()) return;
        const int count = doc.pageCount();
        if (count <= 0) return;
        // Only the first page's size is read now; the others take it until they are read.
        _points = QList<QSizeF>(count, doc.pagePointSize(0));
        _measured = 1;
        _layout();
    };
    connect(&document, &QPdfDocument::statusChanged, this, start);
    document.load(&_source->buffer);
    start();
}

DocumentPdfView::~DocumentPdfView() { _source->closed = true; }

QPdfDocument *DocumentPdfView::document() const { return &_source->document; }

QRect DocumentPdfView::_visible() const {
    return QRect(QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()), viewport()->size());
}

QSize DocumentPdfView::_renderSize(int page) const { return _geometry.value(page).size() * devicePixelRatioF(); }

void DocumentPdfView::_layout() {
    const QSize port = viewport()->size();
    const double resolution = logicalDpiY() / 72.0;
    const int room = std::max(0, port.width() - 2 * kMargin);
    QList<QSize> sizes;
    sizes.reserve(_points.size());
    int widest = 0;
    for (const QSizeF &points : std::as_const(_points)) {
        // Fitted to the width from the page's size in whole pixels at the screen's resolution.
        QSize size = QSizeF(points * resolution).toSize();
        if (size.width() > 0) size *= double(room) / size.width();
        widest = std::max(widest, size.width());
        sizes.append(size);
    }
    const int total = widest + 2 * kMargin;
    int y = kMargin;
    _geometry.clear();
    _geometry.reserve(sizes.size());
    for (const QSize &size : std::as_const(sizes)) {
        _geometry.append(QRect(QPoint((std::max(total, port.width()) - size.width()) / 2, y), size));
        y += size.height() + kSpacing;
    }
    _documentSize = QSize(total, y + kMargin);
    horizontalScrollBar()->setRange(0, std::max(0, _documentSize.width() - port.width()));
    horizontalScrollBar()->setPageStep(port.width());
    verticalScrollBar()->setRange(0, std::max(0, _documentSize.height() - port.height()));
    verticalScrollBar()->setPageStep(port.height());
    viewport()->update();
}

void DocumentPdfView::_measureSome() {
    QPdfDocument &document = _source->document;
    const int end = std::min(int(_points.size()), _measured + kMeasureBatch);
    bool changed = false;
    for (; _measured < end; ++_measured) {
        const QSizeF points = document.pagePointSize(_measured);
        if (points != _points[_measured]) {
            _points[_measured] = points;
            changed = true;
        }
    }
    if (changed) _layout();
    if (_measured < _points.size()) _measureTimer.start();
}

void DocumentPdfView::resizeEvent(QResizeEvent *) {
    if (!_points.isEmpty()) _layout();
}

void DocumentPdfView::scrollContentsBy(int, int) {
    viewport()->update();
    _renderNext();
}

bool DocumentPdfView::_needsRender(int page, const QRect &view) const {
    const QRect place = _geometry.value(page);
    const QSize wanted = _renderSize(page);
    if (wanted.isEmpty() || !place.intersects(view) || _tried.value(page) == wanted) return false;
    // The rows held may be enough for what shows of the page.
    const auto it = _pictures.constFind(page);
    if (it == _pictures.cend() || it->size != wanted) return true;
    const int shown = int(std::ceil((std::min(view.bottom(), place.bottom()) + 1 - place.top()) * devicePixelRatioF()));
    return it->image.height() < std::min(shown, wanted.height());
}

void DocumentPdfView::paintEvent(QPaintEvent *event) {
    const QRect view = _visible();
    const double dpr = devicePixelRatioF();
    QPainter p(viewport());
    p.translate(-view.topLeft());
    // The pages' pictures are opaque: the paper shows only where a page has none yet, and the
    // background only around the pages.
    QRegion background(event->rect().translated(view.topLeft()));
    QRegion paper;
    QList<std::pair<QRectF, Picture *>> pictures;
    bool missing = false;
    for (int page = 0; page < _geometry.size(); ++page) {
        const QRect place = _geometry[page];
        if (place.top() > view.bottom()) break;
        if (!place.intersects(view)) continue;
        background -= place;
        const QSize wanted = _renderSize(page);
        if (page == 0 && !_firstPainted && !_pictures.contains(0) && !wanted.isEmpty()) {
            // The page the view opens on is rendered here and now, so that the first paint shows
            // it: the rows on screen, the rest when it comes into view.
            _firstPainted = true;
            const int rows = int(std::ceil((std::min(view.bottom(), place.bottom()) + 1 - place.top()) * dpr));
            QImage picture = renderPage(_source->document, 0, wanted, std::min(rows, wanted.height()));
            if (!picture.isNull()) {
                picture.setDevicePixelRatio(dpr);
                _pictures.insert(0, Picture{std::move(picture), wanted});
            }
        }
        QRect covered;
        if (const auto it = _pictures.find(page); it != _pictures.end() && !it->size.isEmpty()) {
            // Its share of the page from the top: at the size it is shown at a plain copy, else
            // (until the new size's render comes) scaled.
            const double height = double(place.height()) * it->image.height() / it->size.height();
            const QRectF target(place.left(), place.top(), place.width(), height);
            pictures.append({target, &*it});
            covered = QRect(place.left(), place.top(), place.width(), int(std::floor(height)));
        }
        paper += QRegion(place).subtracted(covered);
        if (_needsRender(page, view)) missing = true;
    }
    const QBrush dark = palette().brush(QPalette::Dark);
    for (const QRect &r : background) p.fillRect(r, dark);
    for (const QRect &r : paper) p.fillRect(r, fixed::kDocumentPaper);
    for (const auto &[target, picture] : pictures) {
        // Rows held as they came are laid on the paper as they are copied to the screen; where
        // they cannot be, they are laid on it in their own pixels once and for all.
        if (picture->image.format() == QImage::Format_ARGB32) {
            if (layOnPaperInto(p, target, picture->image)) continue;
            picture->image = onPaper(std::move(picture->image));
        }
        p.drawImage(target, picture->image);
    }
    p.end();
    if (missing) _renderNext();
    if (_measured < _points.size() && !_measureTimer.isActive()) _measureTimer.start();
}

void DocumentPdfView::_renderNext() {
    if (_rendering >= 0) return;
    const QRect view = _visible();
    for (int page = 0; page < _geometry.size(); ++page) {
        if (_geometry[page].top() > view.bottom()) break;
        if (!_needsRender(page, view)) continue;
        const QSize wanted = _renderSize(page);
        _tried.insert(page, wanted);
        _rendering = page;
        _renderLater(page, wanted);
        return;
    }
}

QCoro::Task<> DocumentPdfView::_renderLater(int page, QSize size) {
    QPointer<DocumentPdfView> self(this);
    // The document outlives this view while the worker reads it, and is let go of here, on the
    // view's thread.
    const std::shared_ptr<Source> source = _source;
    Source *raw = source.get();
    QImage picture = co_await QtConcurrent::run(
        [raw, page, size] { return raw->closed ? QImage() : renderPage(raw->document, page, size, size.height()); });
    if (!self) co_return;
    _rendering = -1;
    if (!picture.isNull()) {
        picture.setDevicePixelRatio(devicePixelRatioF());
        _pictures.insert(page, Picture{std::move(picture), size});
        viewport()->update();
    }
    _renderNext();
}

// ---- The photo view -------------------------------------------------------------------------------

DocumentPhotoView::DocumentPhotoView(QImage image, QWidget *parent)
    : QWidget(parent),
      _image(std::move(image)) {
    setObjectName(QStringLiteral("DocumentPhoto"));
    setCursor(Qt::OpenHandCursor);
}

QRectF DocumentPhotoView::_fitted() const {
    if (_image.isNull() || width() <= 0 || height() <= 0) return {};
    const QSizeF source = _image.deviceIndependentSize();
    const double scale = std::min({1.0, width() / source.width(), height() / source.height()});
    const QSizeF fitted = source * scale * _zoom;
    const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + _pan;
    return QRectF(centre - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

void DocumentPhotoView::_clampPan() {
    // The picture never leaves a gap on a side it overflows; it stays centred on one it fits.
    const QRectF r = _fitted();
    const double spareX = std::max(0.0, (r.width() - width()) / 2);
    const double spareY = std::max(0.0, (r.height() - height()) / 2);
    _pan.setX(std::clamp(_pan.x(), -spareX, spareX));
    _pan.setY(std::clamp(_pan.y(), -spareY, spareY));
}

void DocumentPhotoView::setZoom(double zoom, QPointF anchor) {
    const double next = std::clamp(zoom, 1.0, kMaxZoom);
    if (next == _zoom) return;
    // The point under the anchor stays where it is.
    const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + _pan;
    const QPointF fromCentre = anchor - centre;
    _pan += fromCentre - fromCentre * (next / _zoom);
    _zoom = next;
    _clampPan();
    update();
}

void DocumentPhotoView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(_fitted(), _image);
}

void DocumentPhotoView::wheelEvent(QWheelEvent *event) {
    const double steps = event->angleDelta().y() / 120.0;
    setZoom(_zoom * std::pow(kWheelZoomStep, steps), event->position());
    event->accept();
}

void DocumentPhotoView::mousePressEvent(QMouseEvent *event) {
    _dragFrom = event->position();
    event->accept();
}

void DocumentPhotoView::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    _pan += event->position() - _dragFrom;
    _dragFrom = event->position();
    _clampPan();
    update();
}

void DocumentPhotoView::resizeEvent(QResizeEvent *) { _clampPan(); }

// ---- The page -------------------------------------------------------------------------------------

DocumentPage::DocumentPage(AppState &state, MediaFile file, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _file(std::move(file)),
      _traits(documentTraits(_file)) {
    setObjectName(QStringLiteral("DocumentPage"));
    setFocusPolicy(Qt::StrongFocus);
    // The paint covers the page in opaque colours: nothing behind it is painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A theme change restyles what was built in the old colours; the page's own fills read the
    // tokens as they paint. Nothing is
    // built yet when it first applies.
    watchTokens(this, state, [this](const ThemeTokens &) { _applyTokens(); });
    QPointer<DocumentPage> self(this);
    _back = iconButton(
        state, kBackIcon, l10n::tr("Назад"),
        [self] {
            if (!self) return;
            if (RootNavigator *navigator = RootNavigator::of(self); navigator && navigator->routeIndexOf(self) > 0)
                navigator->maybePop();
        },
        this);
    _download = iconButton(
        state, kDownloadIcon, l10n::tr("Сохранить"),
        [self] {
            if (self) self->save();
        },
        this);
    _download->setObjectName(QStringLiteral("DocumentSave"));
    // The title is painted in the bar: the page carries the name for assistive tools.
    setAccessibleName(_file.name);
    _download->setToolTip(l10n::tr("Сохранить"));
    if (_traits.canPreview) retry();
    else _rebuildBody();
}

DocumentPage::~DocumentPage() {
    ++_loadToken;
    delete _body;
}

QString DocumentPage::bodyKind() const {
    if (!_traits.canPreview) return QStringLiteral("none");
    switch (_load) {
    case LoadState::failed: return QStringLiteral("retry");
    case LoadState::none:
    case LoadState::running: return QStringLiteral("progress");
    case LoadState::done: break;
    }
    if (!_bytes || _bytes->isEmpty()) return QStringLiteral("progress");
    switch (_traits.view) {
    case DocumentView::pdf: return QStringLiteral("pdf");
    case DocumentView::photo:
        if (!_photo) return QStringLiteral("progress");
        return _photo->isNull() ? QStringLiteral("photoFailed") : QStringLiteral("photo");
    case DocumentView::text: return QStringLiteral("text");
    case DocumentView::none: break;
    }
    return QStringLiteral("none");
}

bool DocumentPage::showsSaveError() const { return _errorBar && _errorBar->isVisible(); }

void DocumentPage::retry() {
    if (!_traits.canPreview) return;
    const qint64 token = ++_loadToken;
    _load = LoadState::running;
    _bytes.reset();
    _photo.reset();
    // Bytes held in memory arrive before the load returns: the body then goes straight to the
    // preview without building the progress indicator first.
    _loadPreview(token);
    if (_loadToken == token && _load == LoadState::running) _rebuildBody();
}

QCoro::Task<> DocumentPage::_loadPreview(qint64 token) {
    QPointer<DocumentPage> self(this);
    const std::optional<MediaFile> source = documentSource(_file);
    const qint64 limit = _traits.limit;
    std::optional<QByteArray> bytes;
    if (source) {
        try {
            bytes = co_await attachmentBytes(*source, limit);
        } catch (const std::exception &e) {
            qCWarning(lcView) << "document preview failed" << e.what();
        }
    }
    if (!self || _loadToken != token) co_return;
    _load = bytes ? LoadState::done : LoadState::failed;
    _bytes = std::move(bytes);
    if (_load == LoadState::done && _traits.view == DocumentView::photo && _bytes && !_bytes->isEmpty()) {
        _rebuildBody();
        _decodePhoto(token, *_bytes);
        co_return;
    }
    _rebuildBody();
}

QCoro::Task<> DocumentPage::_decodePhoto(qint64 token, QByteArray bytes) {
    QPointer<DocumentPage> self(this);
    // A picture may claim any size: the header is checked before decoding, off the UI thread.
    QImage image = co_await QtConcurrent::run(&decodeDocumentPhoto, std::move(bytes));
    if (!self || _loadToken != token) co_return;
    _photo = std::move(image);
    _rebuildBody();
}

void DocumentPage::save() {
    if (_saving) return;
    _saving = true;
    _download->setEnabled(false);
    _save();
}

QCoro::Task<> DocumentPage::_save() {
    QPointer<DocumentPage> self(this);
    QPointer<AppState> state(&_state);
    const MediaFile file = _file;
    std::optional<QByteArray> held;
    if (_load == LoadState::done && _bytes) held = _bytes;
    bool failed = false;
    try {
        QByteArray bytes;
        if (held) {
            bytes = *held;
        } else {
            const std::optional<MediaFile> source = documentSource(file);
            if (!source) throw AttachmentError("Invalid attachment URL");
            bytes = co_await attachmentBytes(*source);
        }
        if (!self || !state) co_return;
        const QString name = file.name.isEmpty() ? QStringLiteral("file") : file.name;
        // Named before the co_await: GCC 12 destroys a string built in the awaited call twice.
        const QString title = l10n::tr("Сохранить");
        co_await state->saveWindowsAttachment(std::move(bytes), title, name);
    } catch (const std::exception &e) {
        qCWarning(lcView) << "document save failed" << e.what();
        failed = true;
    }
    if (!self) co_return;
    if (failed) _showSaveError();
    _saving = false;
    _download->setEnabled(true);
    update();
}

void DocumentPage::_showSaveError() {
    if (!_errorBar) {
        // Made when first needed: most pages never fail to save.
        _errorBar = new QLabel(l10n::tr("Не удалось сохранить"), this);
        _errorBar->setObjectName(QStringLiteral("DocumentSaveError"));
        _errorBar->setAlignment(Qt::AlignCenter);
        _errorTimer.setSingleShot(true);
        _errorTimer.setInterval(kErrorBarMs);
        connect(&_errorTimer, &QTimer::timeout, _errorBar, &QWidget::hide);
    }
    _styleErrorBar();
    _errorBar->show();
    _errorBar->raise();
    _errorTimer.start();
    _layout();
}

void DocumentPage::_rebuildBody() {
    const QString kind = bodyKind();
    if (_body && _body->objectName() == QStringLiteral("DocumentBody:") + kind) return;
    delete _body;
    _body = nullptr;
    const ThemeTokens &t = *_state.tokens();
    QWidget *body = nullptr;
    if (kind == QLatin1String("none")) {
        body = centredText(_state, l10n::tr("Предпросмотр недоступен. Можно сохранить оригинал."), this);
    } else if (kind == QLatin1String("retry")) {
        body = new QWidget(this);
        auto *button = new QPushButton(l10n::tr("Повторить"), body);
        button->setObjectName(QStringLiteral("DocumentRetry"));
        button->setCursor(Qt::PointingHandCursor);
        QPointer<DocumentPage> self(this);
        connect(button, &QPushButton::clicked, this, [self] {
            if (self) self->retry();
        });
        button->adjustSize();
    } else if (kind == QLatin1String("progress")) {
        body = new Progress(_state, this);
    } else if (kind == QLatin1String("pdf")) {
        auto *view =
            new DocumentPdfView(*_bytes, QStringLiteral("attachment-") + QString::number(++g_pdfBuffers), this);
        view->setFrameShape(QFrame::NoFrame);
        body = view;
    } else if (kind == QLatin1String("photo")) {
        body = new DocumentPhotoView(*_photo, this);
    } else if (kind == QLatin1String("photoFailed")) {
        body = centredText(_state, l10n::tr("Не удалось открыть файл"), this);
    } else {
        auto *text = new QPlainTextEdit(this);
        text->setReadOnly(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setFrameShape(QFrame::NoFrame);
        text->document()->setDocumentMargin(kTextInset);
        styleTextBody(text, t);
        // Always plain: an .html file shows its source.
        text->setPlainText(documentText(*_bytes));
        body = text;
    }
    body->setObjectName(QStringLiteral("DocumentBody:") + kind);
    _body = body;
    _body->show();
    _layout();
    if (_errorBar && _errorBar->isVisible()) _errorBar->raise();
}

void DocumentPage::_applyTokens() {
    if (!_download) return;
    const ThemeTokens &t = *_state.tokens();
    styleIconButton(_back, t);
    styleIconButton(_download, t);
    if (auto *text = qobject_cast<QPlainTextEdit *>(_body)) styleTextBody(text, t);
    else if (auto *label = qobject_cast<QLabel *>(_body)) styleCentredText(label, t);
    // The title's font and the error bar follow in the layout; its colour is read as the page paints.
    _layout();
}

void DocumentPage::_layout() {
    const int barH = int(kBarHeight);
    const int pad = int(kBarPad);
    const int button = int(kIconButton);
    _back->setGeometry(pad, (barH - button) / 2, button, button);
    _download->setGeometry(width() - pad - button, (barH - button) / 2, button, button);
    // The title's font follows the theme; a new one shapes the name again.
    if (QFont font = ts(_state.tokens()->text, {.size = kTitleSize, .weight = 600}).font(); font != _titleFont) {
        _titleFont = std::move(font);
        _titleWidth = -1;
    }
    const int titleX = pad + button + pad;
    const int titleW = std::max(0, width() - 2 * titleX);
    _titleRect = QRect(titleX, 0, titleW, barH);
    // Shaped once the page has been given its size (a widget not yet placed has a default one)
    // and the bar has room for it.
    const int room = _placed ? titleW : 0;
    if (room != _titleWidth) {
        _titleWidth = room;
        _shapeTitle(room);
        update(_titleRect);
    }
    if (_body) {
        _body->setGeometry(0, barH, width(), std::max(0, height() - barH));
        if (auto *retry = _body->findChild<QPushButton *>(QStringLiteral("DocumentRetry"))) {
            const QSize s = retry->sizeHint();
            retry->setGeometry((_body->width() - s.width()) / 2, (_body->height() - s.height()) / 2, s.width(),
                               s.height());
        }
    }
    if (_errorBar) {
        const int barW = int(kErrorBarWidth);
        _errorBar->setGeometry((width() - barW) / 2, int(height() - kErrorBarHeight - 24), barW, int(kErrorBarHeight));
        if (_errorBar->isVisible()) _styleErrorBar();
    }
}

void DocumentPage::_styleErrorBar() {
    const ThemeTokens &t = *_state.tokens();
    const QString sheet = QStringLiteral("QLabel{background:%1;color:%2;border-radius:12px;}")
                              .arg(t.panelStrong.name(QColor::HexArgb), t.text.name(QColor::HexArgb));
    if (_errorBar->styleSheet() != sheet) _errorBar->setStyleSheet(sheet);
}

void DocumentPage::resizeEvent(QResizeEvent *) {
    _placed = true;
    _layout();
}

void DocumentPage::paintEvent(QPaintEvent *event) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    // The bar is opaque: the page's colour is filled only below it (a fill across the whole page
    // goes span by span through the clip of what its children leave to it).
    p.fillRect(QRectF(0, 0, width(), kBarHeight), t.panelStrong);
    if (height() > kBarHeight) p.fillRect(QRectF(0, kBarHeight, width(), height() - kBarHeight), t.panelChat);
    p.fillRect(QRectF(0, kBarHeight - 1, width(), 1), t.border);
    if (_titleLine && event->rect().intersects(_titleRect)) {
        // Placed as a plain text label places its line: centred in the bar's height, from the
        // side its writing starts on.
        const QTextLine line = _titleLine->lineAt(0);
        const double x = _titleText.isRightToLeft() ? _titleRect.width() - line.horizontalAdvance() : 0.0;
        p.setPen(t.text);
        line.draw(&p, QPointF(_titleRect.x() + x, _titleRect.y() + (_titleRect.height() - line.height()) / 2));
    }
}

// The name on one line, or cut short with an ellipsis where it is wider than `room`. It is shaped
// once, both to see whether it fits and to be painted (measuring it apart and then drawing it
// shaped it twice), on a line as wide as a plain text label lays it, in the font it paints with.
void DocumentPage::_shapeTitle(int room) {
    _titleLine.reset();
    _titleText.clear();
    if (room <= 0) return;
    const QFont font = _titleFont.resolve(this->font());
    const auto lay = [&](const QString &text) {
        auto layout = std::make_unique<QTextLayout>(text, font, this);
        QTextOption option;
        option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        line.setLineWidth(kTitleLineWidth);
        line.setPosition(QPointF(0, 0));
        layout->endLayout();
        return layout;
    };
    _titleText = _file.name;
    _titleLine = lay(_titleText);
    if (_titleLine->lineAt(0).naturalTextWidth() <= room) return;
    _titleText = QFontMetrics(_titleFont).elidedText(_file.name, Qt::ElideRight, room);
    _titleLine = lay(_titleText);
}

void DocumentPage::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        if (RootNavigator *navigator = RootNavigator::of(this); navigator && navigator->routeIndexOf(this) > 0) {
            navigator->maybePop();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<> openDocument(QWidget *context, MediaFile file) {
    AppState *state = context ? AppState::of(context) : nullptr;
    if (!state) co_return;
    if (documentIsVideo(file)) {
        state->openMediaViewer(
            MediaRef{.viewKey = {}, .index = 0, .file = file.copyWith({.kind = QStringLiteral("video")})});
        co_return;
    }
    RootNavigator *navigator = RootNavigator::of(context);
    if (!navigator) co_return;
    auto *page = new DocumentPage(*state, std::move(file));
    co_await navigator->push(page, RootNavigator::RouteKind::page);
}
