#pragma once
#include <QGroupBox>
#include <QLabel>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

class QComboBox;
class QEventLoop;

namespace Slb {

// A column colour as the Columns page lists it, always 11 characters: a system colour code as two
// spaces, its eight hexadecimal digits and a space; any other value as "Rrr Ggg Bbb" from its low
// three bytes.
QString ColourToText(uint32_t colour);
// A system colour code text such as "8000000A": the first character is skipped, the hexadecimal
// digits after it are read up to the first other character, and the top bit is set.
uint32_t ColourFromText(const QString& code);

// The 25 system colours the chooser offers, in the order of its drop-down list.
struct SystemColour
{
    const char* name;
    const char* code;  // eight upper-case hexadecimal digits, 0x80000000 plus the index
    int index;
};
const std::array<SystemColour, 25>& SystemColours();
// The 48 colours of the palette, row by row; the first is the window background's system code.
const std::array<uint32_t, 48>& PaletteColours();

// A bordered label that shows one colour. It keeps the value it was given (a system colour's
// code, not its present RGB) and is clicked like a button.
class ColourSwatch : public QLabel
{
    Q_OBJECT

public:
    explicit ColourSwatch(QWidget* parent = nullptr);

    uint32_t Colour() const { return m_colour; }
    // Plain RGB values and system codes 0x80000000 to 0x80000018 are shown; any other value
    // leaves the swatch as it was.
    void SetColour(uint32_t colour);
    void SetCaptionColour(uint32_t colour);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    uint32_t m_colour = 0;
};

// The "Choose Colour" frame: a palette of 48 swatches and a drop-down of the system colours. A
// choice waits in a nested event loop until a colour is picked or the choice is cancelled; a
// choice started during another one ends with it, with the same result.
class ColourChooser : public QGroupBox
{
    Q_OBJECT

public:
    explicit ColourChooser(QWidget* parent = nullptr);
    ~ColourChooser() override;

    // Pre-selects the system colour that `current` names (no row for any other value), then waits.
    // True with the picked colour in `chosen`; false when cancelled or when the chooser went away
    // during the wait (then nothing of it may be touched).
    bool Choose(uint32_t current, uint32_t* chosen);
    // Ends every waiting choice without a result.
    void Cancel();
    bool Waiting() const { return !m_loops.empty(); }

    QComboBox* SystemColourList() const { return m_systemList; }
    ColourSwatch* Swatch(int k) const { return m_swatches[static_cast<size_t>(k)]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Finish(bool chosen, uint32_t colour);

    std::array<ColourSwatch*, 48> m_swatches{};
    QComboBox* m_systemList;
    QComboBox* m_codeList;   // hidden, in step with the drop-down: each row's code text
    QComboBox* m_indexList;  // hidden, in step with the drop-down: each row's index text
    std::vector<QEventLoop*> m_loops;
    bool m_cancelled = false;
    bool m_chosen = false;
    uint32_t m_colour = 0;
};

}  // namespace Slb
