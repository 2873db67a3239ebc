#pragma once
// A QR code drawn from libqrencode's module matrix: the checkout's payment page and the
// referral poster. The version is chosen to fit the data; a text that no QR code can
// hold draws nothing and leaves `valid` false.

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QVector>
#include <QtQml/qqmlregistration.h>

// The module matrix of a text, row by row, true for a dark module. Empty when the text
// is empty or does not fit any version at the level.
struct QrMatrix
{
    int width = 0;
    QVector<bool> dark;

    bool isNull() const { return width == 0; }
    bool at(int x, int y) const { return dark[y * width + x]; }
};

class QrCodeView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    // The encoded text (not `data`, which stays the item's list of children, so a logo
    // can sit on the code).
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Side of the square in logical pixels; it sets the implicit size. The code is drawn
    // as the largest square that fits the item, centred.
    Q_PROPERTY(qreal size READ codeSize WRITE setCodeSize NOTIFY codeSizeChanged)
    Q_PROPERTY(ErrorCorrection errorCorrection READ errorCorrection WRITE setErrorCorrection NOTIFY errorCorrectionChanged)
    Q_PROPERTY(QColor foreground READ foreground WRITE setForeground NOTIFY appearanceChanged)
    Q_PROPERTY(QColor background READ background WRITE setBackground NOTIFY appearanceChanged)
    // Light margin around the code, in modules; readers want 4, a poster on a white
    // card may go without.
    Q_PROPERTY(int quietZone READ quietZone WRITE setQuietZone NOTIFY appearanceChanged)
    Q_PROPERTY(ModuleShape moduleShape READ moduleShape WRITE setModuleShape NOTIFY appearanceChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY matrixChanged)

public:
    enum ErrorCorrection { Low, Medium, Quartile, High };
    Q_ENUM(ErrorCorrection)
    // Circle draws dots for the data and round finder patterns.
    enum ModuleShape { Square, Circle };
    Q_ENUM(ModuleShape)

    explicit QrCodeView(QQuickItem *parent = nullptr);

    static QrMatrix encode(const QString &text, ErrorCorrection level);

    QString text() const { return m_text; }
    void setText(const QString &text);
    qreal codeSize() const { return m_size; }
    void setCodeSize(qreal size);
    ErrorCorrection errorCorrection() const { return m_level; }
    void setErrorCorrection(ErrorCorrection level);
    QColor foreground() const { return m_foreground; }
    void setForeground(const QColor &color);
    QColor background() const { return m_background; }
    void setBackground(const QColor &color);
    int quietZone() const { return m_quietZone; }
    void setQuietZone(int modules);
    ModuleShape moduleShape() const { return m_shape; }
    void setModuleShape(ModuleShape shape);

    bool valid() const { return !m_matrix.isNull(); }
    int moduleCount() const { return m_matrix.width; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void textChanged();
    void codeSizeChanged();
    void errorCorrectionChanged();
    void appearanceChanged();
    void matrixChanged();

private:
    void rebuild();
    void paintSquares(QPainter *painter, const QRectF &code, double module) const;
    void paintCircles(QPainter *painter, const QRectF &code, double module) const;

    QString m_text;
    qreal m_size = 0;
    ErrorCorrection m_level = Medium;
    QColor m_foreground = Qt::black;
    QColor m_background = Qt::white;
    int m_quietZone = 4;
    ModuleShape m_shape = Square;
    QrMatrix m_matrix;
};
