// CVqLabel: a static text that can act as a web link: blue, red while the
// mouse is over it, underlined once it has been clicked, and opening its
// address when the button is released over it.
#pragma once
#include <QColor>
#include <QLabel>
#include <QString>

class CVqLabel : public QLabel {
public:
    static const QColor kLinkColour;   // blue
    static const QColor kHoverColour;  // red

    explicit CVqLabel(const QString& text = QString(), QWidget* parent = nullptr);

    // A link follows the mouse and opens address (its own text when the
    // address is empty); a plain label is window text and ignores it.
    void SetLink(bool isLink, const QString& address);
    void SetUnderline(bool on);
    // The cursor shown over the label; none keeps the default one.
    void SetLinkCursor(const QCursor& cursor) { setCursor(cursor); }

    bool IsLink() const { return link_; }
    const QString& Address() const { return address_; }
    bool Hovering() const { return hovering_; }
    bool Underlined() const { return font().underline(); }
    QColor TextColour() const { return palette().color(QPalette::WindowText); }

protected:
    // Opens the address the way the desktop opens links.
    virtual void OpenLink(const QString& address);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void SetColour(const QColor& colour);
    void SetHover(bool on);

    QColor textColour_;
    bool link_ = true;
    QString address_;
    bool hovering_ = false;
};
