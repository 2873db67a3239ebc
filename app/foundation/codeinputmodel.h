#pragma once
// The state of the six-box verification code entry: one digit per box, focus moving
// forward on typing and back on deleting, a pasted code spread over the boxes. The view
// (CodeInput) forwards each edit to editBox() and follows focusIndex.

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class CodeInputModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList boxes READ boxes NOTIFY boxesChanged)
    Q_PROPERTY(QString code READ code NOTIFY boxesChanged)
    Q_PROPERTY(int focusIndex READ focusIndex NOTIFY focusIndexChanged)
    Q_PROPERTY(int length READ length CONSTANT)

public:
    static constexpr int kLength = 6;

    explicit CodeInputModel(QObject *parent = nullptr);

    QStringList boxes() const { return m_boxes; }
    QString code() const { return m_boxes.join(QString()); }
    int focusIndex() const { return m_focus; }
    int length() const { return kLength; }

    // An edit of box index to newText: runs the box's filters (digits only, then the
    // paste spreading) and the change callback. Gives the text the box now holds.
    Q_INVOKABLE QString editBox(int index, const QString &newText);
    // Enter in a box moves to the next one.
    Q_INVOKABLE void onBoxSubmitted(int index);
    Q_INVOKABLE void clear();
    Q_INVOKABLE void focusFirst() { setFocus(0); }

    // The callbacks behind editBox, exposed for the tests of their rules.
    void onBoxChanged(const QString &text, int index);
    void spreadPaste(const QString &digits, int start = 0);

Q_SIGNALS:
    void boxesChanged();
    void focusIndexChanged();
    // After every change, with the joined code (possibly shorter than six).
    void changed(const QString &code);
    // When the sixth box receives a digit and all six are filled.
    void completed(const QString &code);
    void hapticRequested();

private:
    void setFocus(int index);
    void setBox(int index, const QString &text);

    QStringList m_boxes;
    int m_focus = 0;
    bool m_pasting = false;
};
