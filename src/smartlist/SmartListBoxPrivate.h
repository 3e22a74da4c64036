#pragma once
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

#include "smartlist/SlbTrace.h"
#include "smartlist/SmartListBox.h"

// Shared by the smart list box's source files: the abort that ends a member once it has raised its
// error, and small numeric helpers.
namespace SlbDetail {

// Thrown after the current error is set; caught where the member (or platform event) began.
struct Abort
{
};

inline constexpr const char* kSource = "Smart List Box";
// The work area stops growing here (pixels) and clips what lies beyond.
inline constexpr int kWorkAreaMaxWidth = 8192;
inline constexpr int kWorkAreaMaxHeight = 2048;
// The list canvas stops growing across here (pixels); down it grows as far as its lines go.
inline constexpr int kCanvasMaxWidth = 16384;

// The nearest whole number, halves to the even neighbour.
inline int RoundEven(double value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace SlbDetail

template <typename F>
void SmartListBox::Guarded(F&& body)
{
    try {
        body();
    } catch (const SlbDetail::Abort&) {
        // The member ends here; its error stays current for the caller.
    }
}

// A traced member's entry and exit lines: "[Name]" + kind + detail when the member starts and
// "Exiting [Name]" + kind + result when it ends, however it ends. Nothing is built unless
// tracing is on.
class SmartListBox::TraceScope
{
public:
    template <typename Detail>
    TraceScope(const SmartListBox* box, const char* name, const char* kind, Detail&& detail)
    {
        if (!box->m_debugFlag)
            return;
        m_active = std::make_unique<Active>(Active{box, name, kind, {}, {}});
        box->zTrace(QLatin1Char('[') + QLatin1String(name) + QLatin1Char(']') + QLatin1String(kind) + detail());
    }
    TraceScope(const SmartListBox* box, const char* name, const char* kind)
        : TraceScope(box, name, kind, [] { return QString(); })
    {
    }
    ~TraceScope()
    {
        if (m_active)
            m_active->box->zTrace(QStringLiteral("Exiting [") + QLatin1String(m_active->name) + QLatin1Char(']') +
                                  QLatin1String(m_active->kind) + (m_active->result ? m_active->result() : m_active->noted));
    }
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

    bool On() const { return m_active != nullptr; }
    // Makes the text after the exit line's name when the member ends (only when tracing).
    template <typename F> void Result(F&& result)
    {
        if (m_active)
            m_active->result = std::forward<F>(result);
    }
    // Builds the text after the exit line's name now, from values that may not outlive the member.
    template <typename F> void Note(F&& text)
    {
        if (m_active)
            m_active->noted = text();
    }
    // A line of its own between the entry and exit lines (only when tracing).
    template <typename F> void Line(F&& text) const
    {
        if (m_active)
            m_active->box->zTrace(text());
    }

private:
    // What a member being traced needs for its exit line; nothing is kept while tracing is off,
    // so the scope costs a test of the flag in every member.
    struct Active
    {
        const SmartListBox* box;
        const char* name;
        const char* kind;
        std::function<QString()> result;
        QString noted;
    };
    std::unique_ptr<Active> m_active;
};

namespace SlbDetail {

// Trace texts of plain values: True/False, decimal numbers, text as it stands.
inline QString TraceText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }
inline QString TraceText(int value) { return QString::number(value); }
inline QString TraceText(const QString& value) { return value; }

}  // namespace SlbDetail

template <typename T>
T SmartListBox::TracedGet(const char* name, T value) const
{
    TraceScope trace(this, name, " (Get) ");
    trace.Note([&] { return SlbDetail::TraceText(value); });
    return value;
}

// A colour read: the exit line describes the colour.
inline uint SmartListBox::TracedColourGet(const char* name, uint colour) const
{
    TraceScope trace(this, name, " (Get) ");
    trace.Note([&] { return Slb::DescribeColour(colour); });
    return colour;
}
