/*
 * Fills a grouped box with a rule's current matches: a "none" note, up to RuleTexts::matchesShown
 * rows and a line about the rest. row() grows a pool of row widgets on demand, and display() fills
 * the first rows and hides the remainder, so each row widget is made once and then reused.
 */
#include "app/ui/rules/MatchesSection.h"

#include "app/ui/common/PlainText.h"
#include "app/ui/common/Tone.h"
#include "app/ui/rules/RuleLook.h"
#include "app/ui/rules/RuleTexts.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pelmora {

MatchesSection::MatchesSection(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(RuleLook::header(QStringLiteral("Matches now"), this));
    m_box = new QGroupBox(this);
    column->addWidget(m_box);
    auto* layout = new QVBoxLayout(m_box);
    m_none = plainLabel(qs(std::string(RuleTexts::noMatches)), m_box);
    m_none->setObjectName(QStringLiteral("noMatches"));
    setTone(m_none, Tone::secondary);
    layout->addWidget(m_none);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(6);
    layout->addLayout(m_rows);
    m_more = plainLabel(QString(), m_box);
    m_more->setObjectName(QStringLiteral("moreMatches"));
    setTone(m_more, Tone::secondary);
    layout->addWidget(m_more);
}

// Creates rows until one exists at that index, each appended to the layout in order so that a
// row's position matches its index. The reference stays valid only until the pool grows again,
// because push_back may reallocate.
MatchesSection::Row& MatchesSection::row(std::size_t index) {
    while (m_listed.size() <= index) {
        Row row;
        row.widget = new QWidget(m_box);
        row.widget->setObjectName(QStringLiteral("match"));
        auto* line = new QHBoxLayout(row.widget);
        line->setContentsMargins(0, 0, 0, 0);
        auto* label = new QVBoxLayout;
        label->setSpacing(0);
        row.title = plainLabel(QString(), row.widget);
        row.title->setObjectName(QStringLiteral("matchTitle"));
        row.detail = plainLabel(QString(), row.widget);
        row.detail->setObjectName(QStringLiteral("matchDetail"));
        setTone(row.detail, Tone::secondary);
        label->addWidget(row.title);
        label->addWidget(row.detail);
        // The stretch factor gives the title column the spare width, which pushes the value label
        // to the right edge.
        line->addLayout(label, 1);
        row.value = plainLabel(QString(), row.widget);
        row.value->setObjectName(QStringLiteral("matchValue"));
        line->addWidget(row.value, 0, Qt::AlignRight | Qt::AlignVCenter);
        m_rows->addWidget(row.widget);
        m_listed.push_back(row);
    }
    return m_listed[index];
}

void MatchesSection::display(const RuleStatus& status, Date now) {
    const auto& matches = status.matches;
    // At most matchesShown rows are filled; any further matches only count toward the "more" line.
    auto listed = std::min(matches.size(), RuleTexts::matchesShown);
    for (std::size_t i = 0; i < listed; ++i) {
        const auto& match = matches[i];
        auto& shown = row(i);
        // A match is due when its subject key is in the status's due set, which picks both the
        // value text and the orange tone.
        bool due = status.due.contains(match.subjectKey);
        shown.title->setText(qs(match.title));
        shown.detail->setText(qs(RuleTexts::matchDetail(match, now)));
        shown.value->setText(qs(std::string(RuleTexts::matchValue(due, status.appInFrontUnknown))));
        setTone(shown.value, due ? Tone::orange : Tone::secondary);
        shown.widget->setVisible(true);
    }
    // Rows left over from an earlier, longer list are hidden rather than deleted.
    for (std::size_t i = listed; i < m_listed.size(); ++i)
        m_listed[i].widget->setVisible(false);
    m_none->setVisible(matches.empty());
    // moreMatches yields text only when there are matches beyond the shown rows; otherwise the
    // label is cleared and hidden.
    auto more = RuleTexts::moreMatches(matches.size());
    m_more->setText(more ? qs(*more) : QString());
    m_more->setVisible(more.has_value());
}

} // namespace pelmora
