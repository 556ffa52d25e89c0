#include "app/ui/history/MomentDetail.h"

#include "app/model/text/UserLocale.h"
#include "app/ui/common/ElidedLabel.h"
#include "app/ui/common/Fonts.h"
#include "app/ui/common/PlainText.h"
#include "app/ui/common/Tone.h"
#include "app/ui/history/HolderList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pelmora {

MomentDetail::MomentDetail(AppIcons& icons, QWidget* parent)
    : QWidget(parent), m_heading(plainLabel({}, this)), m_sentence(plainLabel({}, this)),
      m_hint(plainLabel({}, this)), m_largest(new HolderList(QStringLiteral("Largest then"), icons, this)),
      m_grew(new HolderList(QStringLiteral("Grew most in the 15 minutes before"), icons, this)),
      m_rules(new QWidget(this)), m_rulesLayout(new QVBoxLayout(m_rules)), m_more(plainLabel({}, m_rules)) {
    QFont title = font();
    title.setPointSizeF(title.pointSizeF() * 1.25);
    title.setWeight(QFont::DemiBold);
    m_heading->setFont(title);
    m_sentence->setWordWrap(true);
    setTone(m_sentence, Tone::secondary);
    m_hint->setText(QStringLiteral("Click the charts to pick another moment."));
    m_hint->setFont(Fonts::callout(font()));
    setTone(m_hint, Tone::tertiary);

    auto* summary = new QVBoxLayout;
    summary->setSpacing(6);
    summary->addWidget(m_heading);
    summary->addWidget(m_sentence);
    summary->addWidget(m_hint);

    auto* lists = new QHBoxLayout;
    lists->setSpacing(40);
    lists->addWidget(m_largest, 1, Qt::AlignTop);
    lists->addWidget(m_grew, 1, Qt::AlignTop);

    m_rulesLayout->setContentsMargins(0, 0, 0, 0);
    m_rulesLayout->setSpacing(6);
    auto* rulesHeading = new QLabel(QStringLiteral("Rules in the 15 minutes before"), m_rules);
    rulesHeading->setFont(Fonts::headline(font()));
    m_rulesLayout->addWidget(rulesHeading);
    setTone(m_more, Tone::secondary);
    m_rulesLayout->addWidget(m_more);
    m_rules->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addLayout(summary);
    layout->addLayout(lists);
    layout->addWidget(m_rules);
}

MomentDetail::RuleRow& MomentDetail::ruleRowAt(std::size_t index) {
    while (m_ruleRows.size() <= index) {
        RuleRow row;
        row.row = new QWidget(m_rules);
        auto* line = new QHBoxLayout(row.row);
        line->setContentsMargins(0, 0, 0, 0);
        row.text = new ElidedLabel(row.row);
        row.time = plainLabel({}, row.row);
        setTone(row.time, Tone::secondary);
        line->addWidget(row.text, 1);
        line->addWidget(row.time);
        // Above the line that counts the rest.
        m_rulesLayout->insertWidget(m_rulesLayout->indexOf(m_more), row.row);
        m_ruleRows.push_back(row);
    }
    return m_ruleRows[index];
}

void MomentDetail::setMoment(const Moment& moment, const std::vector<Moment>& all, bool isLatest,
                             const MachineTraits& machine) {
    auto figures = MomentFigures::of(moment, all, isLatest, machine, userLocale());
    figures.rules = m_figures.rules;
    figures.moreRules = m_figures.moreRules;
    if (figures == m_figures)
        return;
    m_figures = std::move(figures);
    m_heading->setText(QString::fromStdString(m_figures.heading));
    m_sentence->setText(QString::fromStdString(m_figures.sentence));
    m_hint->setVisible(m_figures.showsHint);
    m_largest->setRows(m_figures.largest, QStringLiteral("Nothing recorded."));
    m_grew->setRows(m_figures.grew, QString::fromStdString(m_figures.grewEmpty));
}

void MomentDetail::setRules(const std::optional<ActivityAround>& around) {
    MomentFigures made;
    made.withRules(around, userLocale(), {}, m_figures.rules);
    if (made.rules == m_figures.rules && made.moreRules == m_figures.moreRules)
        return;
    m_figures.rules = std::move(made.rules);
    m_figures.moreRules = std::move(made.moreRules);

    m_rules->setVisible(!m_figures.rules.empty());
    for (std::size_t i = 0; i < m_figures.rules.size(); ++i) {
        RuleRow& row = ruleRowAt(i);
        row.text->setFullText(QString::fromStdString(m_figures.rules[i].text));
        row.time->setText(QString::fromStdString(m_figures.rules[i].time));
        row.row->show();
    }
    for (std::size_t i = m_figures.rules.size(); i < m_ruleRows.size(); ++i)
        m_ruleRows[i].row->hide();
    m_more->setVisible(!m_figures.moreRules.empty());
    m_more->setText(QString::fromStdString(m_figures.moreRules));
}

} // namespace pelmora
