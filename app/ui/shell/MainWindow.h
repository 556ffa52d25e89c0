#pragma once

#include "app/model/AppSection.h"
#include "app/model/jobs/Lane.h"
#include "core/rules/Rule.h"

#include <QMainWindow>
#include <QPointer>

class QAction;
class QMessageBox;
class QSplitter;
class QVBoxLayout;

namespace pelmora {

class AppModel;
class FileChooser;
class RuleBook;
class Sidebar;

// The main window: the sidebar of sections and the page of the section the model holds, plus the rules
// files' importer, exporter and import alert, each shown while the model asks for it. A page lives
// while its section is shown, so leaving a section drops what its page held for the moment.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // The window takes the file chooser, through which it asks for one file dialog at a time; without
    // one, it asks the desktop's dialog alone (DesktopFileChooser without a helper).
    explicit MainWindow(AppModel& model, FileChooser* chooser = nullptr, QWidget* parent = nullptr);

    Sidebar* sidebar() const { return m_sidebar; }
    // The page shown: the section's own, or its title while the section has none.
    QWidget* page() const { return m_page; }
    FileChooser* fileChooser() const { return m_chooser; }
    QMessageBox* importAlert() const;
    QAction* exportAction() const { return m_export; }

signals:
    void settingsRequested();
    void quitRequested();

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildMenus();
    // Titles in the sidebar, or in a window too narrow for them beside the page, its icons alone.
    void useSidebarWidth(bool compact);
    void showSection();
    void syncImporter();
    void syncExporter();
    void syncAlert();
    void chosen(const QStringList& files);
    void warn(const QString& message);

    // The builder of the section views; the rules files' importer and exporter need only the rules.
    AppModel& m_model;
    RuleBook& m_ruleBook;
    QSplitter* m_splitter = nullptr;
    Sidebar* m_sidebar = nullptr;
    // The least width every section's page needs.
    int m_pageLeast = 0;
    QVBoxLayout* m_detail = nullptr;
    QWidget* m_page = nullptr;
    QAction* m_export = nullptr;
    FileChooser* m_chooser = nullptr;
    // What the file dialog open asks for, and the rules it exports.
    enum class Asked { nothing, importing, exporting };
    Asked m_asked = Asked::nothing;
    std::vector<Rule> m_exported;
    // The rules files being exported.
    Lane m_exports;
    QPointer<QMessageBox> m_alert;
};

} // namespace pelmora
