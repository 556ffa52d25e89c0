/*
 * Shows a process's facts as rows of a two-column grid: a secondary-toned label on the left and an
 * eliding value on the right, kept in two parallel vectors whose index is the row. setFacts first
 * trims or grows the rows to the count of facts, keeping those already there, then sets each row's
 * text, tooltip, font, alignment and elision from its fact. value finds a row by its label's text.
 */
#include "app/ui/processes/FactList.h"

#include "app/ui/common/ElidedLabel.h"
#include "app/ui/common/PlainText.h"
#include "app/ui/common/Tone.h"
#include "app/ui/common/WidestFigures.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>

namespace pelmora {

namespace {

// The lines a command's value may wrap to before it is elided; every other value keeps to one.
constexpr int commandLines = 6;

} // namespace

FactList::FactList(QWidget* parent) : QWidget(parent), m_grid(new QGridLayout(this)) {
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(4);
    // Only the value column takes the spare width, so the labels stay as narrow as their text.
    m_grid->setColumnStretch(1, 1);
}

void FactList::setFacts(const std::vector<ProcessRows::Fact>& facts) {
    // Rows no longer needed go, so that a long list once shown holds nothing afterwards.
    while (m_labels.size() > facts.size()) {
        delete m_labels.back();
        delete m_values.back();
        m_labels.pop_back();
        m_values.pop_back();
    }
    while (m_labels.size() < facts.size()) {
        auto* label = plainLabel({}, this);
        // However long a value, it never widens the list beyond its pane.
        auto* value = new ElidedLabel(this);
        setTone(label, Tone::secondary);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setAlignment(Qt::AlignRight | Qt::AlignTop);
        // Rows are only added or removed at the end, so row i of the grid always holds m_labels[i]
        // and m_values[i].
        int row = static_cast<int>(m_labels.size());
        m_grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignTop);
        m_grid->addWidget(value, row, 1);
        label->show();
        value->show();
        m_labels.push_back(label);
        m_values.push_back(value);
    }
    for (std::size_t i = 0; i < facts.size(); ++i) {
        const auto& fact = facts[i];
        QString label = QString::fromStdString(fact.label);
        QString value = QString::fromStdString(fact.value);
        if (m_labels[i]->text() != label)
            m_labels[i]->setText(label);
        QString help = plainToolTip(fact.help);
        setToolTipOf(m_labels[i], help);
        setToolTipOf(m_values[i], help);
        bool command = fact.kind == ProcessRows::Fact::Kind::command;
        m_values[i]->setMaximumLines(command ? commandLines : 1);
        // A command keeps its last arguments in sight as well as its program.
        m_values[i]->setElideMode(command ? std::optional(Qt::ElideMiddle) : std::nullopt);
        m_values[i]->setAlignment(command ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignRight | Qt::AlignTop);
        m_values[i]->setFont(command ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : font());
        // A fact that names its widest figures reserves their width in the value's font, so the
        // column keeps its width as the figures change.
        m_values[i]->setMinimumWidth(
            fact.widest.empty() ? 0 : WidestFigures::width(fact.widest, m_values[i]->font()));
        m_values[i]->setFullText(value);
    }
}

QLabel* FactList::value(const QString& label) const {
    for (std::size_t i = 0; i < m_labels.size(); ++i)
        if (m_labels[i]->text() == label)
            return m_values[i];
    return nullptr;
}

} // namespace pelmora
