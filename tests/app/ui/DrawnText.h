#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QStringList>
#include <QWidget>

namespace pelmora::testing {

// A paint device that keeps the text painted on it, run by run, and draws nothing else: what a widget
// really puts on screen, item delegates and elision included, read back as strings.
class TextRecorder : public QPaintDevice {
public:
    explicit TextRecorder(QSize size) : m_size(size) {}

    const QStringList& texts() const { return m_engine.texts; }
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 0;
        default:
            return 0;
        }
    }

private:
    struct Engine : QPaintEngine {
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
        Type type() const override { return QPaintEngine::User; }
        QStringList texts;
    };

    QSize m_size;
    mutable Engine m_engine;
};

// The texts the widget paints, in the order painted.
inline QStringList drawnTexts(QWidget& widget) {
    TextRecorder recorder(widget.size());
    widget.render(&recorder);
    return recorder.texts();
}

// Where a shown text was shortened from the whole: nowhere, at its end ("7 proc…"), in its middle
// ("~/work/…/site"), or otherwise (at its start, twice, or into something else).
enum class Cut { none, end, middle, other };

inline Cut cutOf(const QString& shown, const QString& whole) {
    if (shown == whole)
        return Cut::none;
    const QChar ellipsis(0x2026);
    qsizetype at = shown.indexOf(ellipsis);
    if (at < 0 || shown.count(ellipsis) != 1)
        return Cut::other;
    QString head = shown.left(at);
    QString tail = shown.mid(at + 1);
    if (head.isEmpty() || !whole.startsWith(head) || !whole.endsWith(tail) ||
        head.size() + tail.size() >= whole.size())
        return Cut::other;
    return tail.isEmpty() ? Cut::end : Cut::middle;
}

inline const char* name(Cut cut) {
    switch (cut) {
    case Cut::none:
        return "whole";
    case Cut::end:
        return "cut at its end";
    case Cut::middle:
        return "cut in its middle";
    case Cut::other:
        break;
    }
    return "cut elsewhere";
}

} // namespace pelmora::testing
