/*
 * Turns a text into a module matrix with libqrencode and paints that matrix as a centred square
 * inside a Qt Quick item. A change of the text or the error correction goes through rebuild(),
 * which replaces m_matrix and schedules a repaint; the colour, quiet zone and shape setters leave
 * the matrix alone and just schedule the repaint. paint() reads the cached matrix, fits it and its
 * margin into the item and hands over to the square or the circle painter. A null matrix stands
 * for an empty text as well as for a failed encoding, and then not even the background is painted.
 */
#include "views/qrcodeview.h"

#include <QLoggingCategory>
#include <QPainter>

#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <memory>

Q_LOGGING_CATEGORY(lcQrCodeView, "vantorel.views.qrcodeview")

namespace {

// The most any QR code holds: 7089 digits at version 40, level L. Longer text is refused
// before the encoder walks it.
constexpr qsizetype kMaxQrBytes = 7089;
// ECI assignment number of UTF-8.
constexpr unsigned kEciUtf8 = 26;
// Side of a finder pattern, in modules.
constexpr int kFinder = 7;

QRecLevel qrLevel(QrCodeView::ErrorCorrection level)
{
    switch (level) {
    case QrCodeView::Low: return QR_ECLEVEL_L;
    case QrCodeView::Medium: return QR_ECLEVEL_M;
    case QrCodeView::Quartile: return QR_ECLEVEL_Q;
    case QrCodeView::High: return QR_ECLEVEL_H;
    }
    // Reached by a value outside the four enumerators, which a cast can produce; it is treated
    // like Medium.
    return QR_ECLEVEL_M;
}

struct CodeDeleter
{
    void operator()(QRcode *code) const { QRcode_free(code); }
};
struct InputDeleter
{
    void operator()(QRinput *input) const { QRinput_free(input); }
};

// x and y count modules from the top left of the code, without the quiet zone. The bottom right
// corner has no finder: at width 21, (14, 0) and (0, 14) are inside, (14, 14) is not.
bool inFinder(int x, int y, int width)
{
    const bool left = x < kFinder, top = y < kFinder;
    const bool right = x >= width - kFinder, bottom = y >= width - kFinder;
    return (left && top) || (right && top) || (left && bottom);
}

} // namespace

QrCodeView::QrCodeView(QQuickItem *parent) : QQuickPaintedItem(parent) {}

QrMatrix QrCodeView::encode(const QString &text, ErrorCorrection level)
{
    if (text.isEmpty())
        return {};
    const QByteArray utf8 = text.toUtf8();
    // The limit counts UTF-8 bytes, not characters: 3000 Chinese characters of three bytes each
    // make 9000 and are refused.
    if (utf8.size() > kMaxQrBytes)
        return {};

    // A NUL counts as not plain because QRcode_encodeString takes a C string and would stop there,
    // while the other branch passes the length. The two bounds reject bytes from 0x80 up whether
    // char is signed or unsigned.
    const bool plainAscii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return c > 0 && c < 0x7f; });
    std::unique_ptr<QRcode, CodeDeleter> code;
    if (plainAscii) {
        // The encoder splits the text into numeric, alphanumeric and byte runs, which
        // keeps a long URL at a lower version.
        code.reset(QRcode_encodeString(utf8.constData(), 0, qrLevel(level), QR_MODE_8, 1));
    } else {
        // Readers guess the charset of plain byte data and take short UTF-8 for Shift JIS
        // or Latin-1; the ECI header names it.
        std::unique_ptr<QRinput, InputDeleter> input(QRinput_new2(0, qrLevel(level)));
        // The ECI header has to go in before the data it describes. If either append fails, code
        // stays null and the result is an empty matrix.
        if (input && QRinput_appendECIheader(input.get(), kEciUtf8) == 0
            && QRinput_append(input.get(), QR_MODE_8, int(utf8.size()),
                              reinterpret_cast<const unsigned char *>(utf8.constData()))
                   == 0)
            code.reset(QRcode_encodeInput(input.get()));
    }
    if (!code || code->width <= 0)
        return {};

    QrMatrix matrix;
    matrix.width = code->width;
    matrix.dark.resize(qsizetype(code->width) * code->width);
    // The higher bits of each byte carry libqrencode's flags about the module's role; the lowest
    // one tells dark from light.
    for (qsizetype i = 0; i < matrix.dark.size(); ++i)
        matrix.dark[i] = (code->data[i] & 1) != 0;
    return matrix;
}

void QrCodeView::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // Emitted before the rebuild, so a handler that reads valid() here still sees the previous
    // text's matrix.
    Q_EMIT textChanged();
    rebuild();
}

void QrCodeView::setCodeSize(qreal size)
{
    // Clamped before the comparison, so a negative size set on a size of 0 signals nothing.
    size = std::max<qreal>(size, 0);
    if (size == m_size)
        return;
    m_size = size;
    setImplicitSize(size, size);
    Q_EMIT codeSizeChanged();
}

void QrCodeView::setErrorCorrection(ErrorCorrection level)
{
    if (level == m_level)
        return;
    m_level = level;
    Q_EMIT errorCorrectionChanged();
    rebuild();
}

void QrCodeView::setForeground(const QColor &color)
{
    if (color == m_foreground)
        return;
    m_foreground = color;
    Q_EMIT appearanceChanged();
    update();
}

void QrCodeView::setBackground(const QColor &color)
{
    if (color == m_background)
        return;
    m_background = color;
    Q_EMIT appearanceChanged();
    update();
}

void QrCodeView::setQuietZone(int modules)
{
    modules = std::max(modules, 0);
    if (modules == m_quietZone)
        return;
    m_quietZone = modules;
    Q_EMIT appearanceChanged();
    update();
}

void QrCodeView::setModuleShape(ModuleShape shape)
{
    if (shape == m_shape)
        return;
    m_shape = shape;
    Q_EMIT appearanceChanged();
    update();
}

void QrCodeView::rebuild()
{
    // Read before m_matrix is replaced. One valid text exchanged for another signals too, since
    // the matrix differs although valid() does not; going from one null matrix to another stays
    // silent.
    const bool wasValid = valid();
    m_matrix = encode(m_text, m_level);
    if (m_matrix.isNull() && !m_text.isEmpty())
        qCWarning(lcQrCodeView).noquote() << "[QrCodeView] A text of" << m_text.toUtf8().size()
                                          << "bytes does not fit a QR code; nothing is drawn";
    if (wasValid || valid())
        Q_EMIT matrixChanged();
    update();
}

void QrCodeView::paint(QPainter *painter)
{
    const double side = std::min(width(), height());
    if (m_matrix.isNull() || side <= 0)
        return;
    // The quiet zone counts on both sides: 21 modules with a quiet zone of 4 span 29, so a square
    // of 290 gets modules of 10 and the code starts 40 in from its edge.
    const int span = m_matrix.width + 2 * m_quietZone;
    const double module = side / span;
    const QRectF square((width() - side) / 2, (height() - side) / 2, side, side);
    const QRectF code(square.x() + m_quietZone * module, square.y() + m_quietZone * module,
                      m_matrix.width * module, m_matrix.width * module);

    painter->save();
    painter->setPen(Qt::NoPen);
    painter->fillRect(square, m_background);
    if (m_shape == Circle)
        paintCircles(painter, code, module);
    else
        paintSquares(painter, code, module);
    painter->restore();
}

void QrCodeView::paintSquares(QPainter *painter, const QRectF &code, double module) const
{
    // Module edges on whole pixels: a blurred edge between two modules reads as grey.
    painter->setRenderHint(QPainter::Antialiasing, false);
    // Each edge is rounded from the origin rather than by adding up rounded modules, so errors do
    // not accumulate and neighbours share an edge. From origin 0 with a module of 3.4 the edges
    // fall at 0, 3, 7 and 10.
    auto edge = [module](double origin, int i) { return std::round(origin + i * module); };
    const int w = m_matrix.width;
    for (int y = 0; y < w; ++y) {
        const double top = edge(code.y(), y), bottom = edge(code.y(), y + 1);
        for (int x = 0; x < w;) {
            if (!m_matrix.at(x, y)) {
                ++x;
                continue;
            }
            // Dark neighbours in a row become one rectangle: modules 2, 3 and 4 give a single fill
            // from edge 2 to edge 5.
            int run = x;
            while (run < w && m_matrix.at(run, y))
                ++run;
            const double left = edge(code.x(), x), right = edge(code.x(), run);
            painter->fillRect(QRectF(left, top, right - left, bottom - top), m_foreground);
            x = run;
        }
    }
}

void QrCodeView::paintCircles(QPainter *painter, const QRectF &code, double module) const
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(m_foreground);
    const int w = m_matrix.width;
    for (int y = 0; y < w; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!m_matrix.at(x, y) || inFinder(x, y, w))
                continue;
            const QPointF centre(code.x() + (x + 0.5) * module, code.y() + (y + 0.5) * module);
            painter->drawEllipse(centre, module / 2, module / 2);
        }
    }
    // A finder as a ring one module wide around a dot three modules across, the
    // proportions of the square pattern it replaces.
    const QPointF corners[] = {{0, 0}, {double(w - kFinder), 0}, {0, double(w - kFinder)}};
    for (const QPointF &corner : corners) {
        const QPointF centre(code.x() + (corner.x() + kFinder / 2.0) * module,
                             code.y() + (corner.y() + kFinder / 2.0) * module);
        painter->setBrush(Qt::NoBrush);
        // The pen straddles its path: radius 3 with a pen one module wide covers 2.5 to 3.5
        // modules, so the ring reaches the edge of the 7-module area and leaves one light module
        // around the dot of radius 1.5.
        painter->setPen(QPen(m_foreground, module));
        painter->drawEllipse(centre, 3 * module, 3 * module);
        // The pen has to go before the dot is drawn, or its stroke would add half a module to the
        // radius and narrow the light gap.
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_foreground);
        painter->drawEllipse(centre, 1.5 * module, 1.5 * module);
    }
}
