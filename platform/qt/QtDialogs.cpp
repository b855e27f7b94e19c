#include "platform/qt/QtDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QTextBrowser>
#include <QUrl>

#include <vector>

namespace hg {

namespace {

QMessageBox::StandardButton buttonOf(MessageAnswer answer) {
    switch (answer) {
        case MessageAnswer::Ok:
            return QMessageBox::Ok;
        case MessageAnswer::Yes:
            return QMessageBox::Yes;
        case MessageAnswer::No:
            return QMessageBox::No;
        case MessageAnswer::Cancel:
            return QMessageBox::Cancel;
    }
    return QMessageBox::NoButton;
}

// Qt's filters separate patterns with blanks where the suite's use ";".
QString qtFilter(const QString& pattern) {
    QString filter = pattern;
    filter.replace(QLatin1Char(';'), QLatin1Char(' '));
    return filter.simplified();
}

// Where programs live on this system.
constexpr const char* kProgramDirectory = "/usr/bin";

// Lists directories, the files the patterns match (ignoring case) and the executable files without
// an extension: the programs of this system beside those the suite's patterns name.
class ProgramFilter : public QSortFilterProxyModel {
public:
    ProgramFilter(const QString& filter, QObject* parent) : QSortFilterProxyModel(parent) {
        const qsizetype open = filter.indexOf(QLatin1Char('('));
        const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
        const QString list =
            open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : filter;
        for (const QString& pattern : list.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            patterns_.push_back(
                QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                   QRegularExpression::CaseInsensitiveOption));
        }
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = static_cast<const QFileSystemModel*>(sourceModel());
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        if (info.isDir())
            return true;
        const QString name = info.fileName();
        for (const QRegularExpression& pattern : patterns_) {
            if (pattern.match(name).hasMatch())
                return true;
        }
        return !name.contains(QLatin1Char('.')) && info.isExecutable();
    }

private:
    std::vector<QRegularExpression> patterns_;
};

// "Programs (*.exe *.com)" -> "Programs": the proxy does the matching, so the dialog's own filter
// lets every file through.
QString filterLabel(const QString& filter) {
    const qsizetype open = filter.indexOf(QLatin1Char('('));
    return open < 0 ? QStringLiteral("Programs") : filter.left(open).trimmed();
}

}  // namespace

QtDialogs::QtDialogs(QString applicationDirectory)
    : applicationDirectory_(std::move(applicationDirectory)) {}

QtDialogs::~QtDialogs() {
    delete help_;
}

MessageAnswer QtDialogs::messageBox(const QString& text, const QString& title, MessageIcon icon,
                                    MessageButtons buttons, MessageAnswer defaultAnswer) {
    QMessageBox::Icon shownIcon = QMessageBox::Warning;
    if (icon == MessageIcon::Information)
        shownIcon = QMessageBox::Information;
    else if (icon == MessageIcon::Critical)
        shownIcon = QMessageBox::Critical;
    QMessageBox::StandardButtons shownButtons = QMessageBox::Ok;
    QMessageBox::StandardButton escape = QMessageBox::Ok;
    if (buttons == MessageButtons::YesNo) {
        shownButtons = QMessageBox::Yes | QMessageBox::No;
        escape = QMessageBox::No;
    } else if (buttons == MessageButtons::YesNoCancel) {
        shownButtons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        escape = QMessageBox::Cancel;
    }

    QWidget* over = QApplication::activeWindow();
    QMessageBox box(shownIcon, shownMessageTitle(title), text, shownButtons, over);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    // Over a topmost window the box must be topmost too, or it would open beneath it.
    if (over != nullptr && over->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // The first button is the default unless the caller names one the box has.
    QMessageBox::StandardButton preferred = buttonOf(defaultAnswer);
    if (!(shownButtons & preferred))
        preferred = buttons == MessageButtons::Ok ? QMessageBox::Ok : QMessageBox::Yes;
    box.setDefaultButton(preferred);
    box.setEscapeButton(escape);
    box.exec();

    switch (box.standardButton(box.clickedButton())) {
        case QMessageBox::Yes:
            return MessageAnswer::Yes;
        case QMessageBox::No:
            return MessageAnswer::No;
        case QMessageBox::Cancel:
            return MessageAnswer::Cancel;
        case QMessageBox::Ok:
            return MessageAnswer::Ok;
        default:
            // Closed some other way (the session ending): the answer of the escape button.
            return buttons == MessageButtons::Ok      ? MessageAnswer::Ok
                   : buttons == MessageButtons::YesNo ? MessageAnswer::No
                                                      : MessageAnswer::Cancel;
    }
}

std::optional<QString> QtDialogs::openFile(const QString& title, const QString& pattern,
                                           FileChoice choice) {
    QFileDialog dialog(QApplication::activeWindow(), title);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (choice == FileChoice::Programs) {
        dialog.setProxyModel(new ProgramFilter(qtFilter(pattern), &dialog));
        dialog.setNameFilter(filterLabel(pattern) + QStringLiteral(" (*)"));
        dialog.setOption(QFileDialog::HideNameFilterDetails, true);
        dialog.setDirectory(QString::fromLatin1(kProgramDirectory));
    } else {
        dialog.setNameFilter(qtFilter(pattern));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

QString QtDialogs::clipboardText() {
    return QGuiApplication::clipboard()->text();
}

void QtDialogs::setClipboardText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

QTextBrowser* QtDialogs::helpWindow() const {
    return help_.data();
}

QString QtDialogs::helpFile() const {
    const QDir directory(applicationDirectory_);
    for (const QString& name : directory.entryList(QDir::Files)) {
        if (name.compare(QLatin1String("Admin.html"), Qt::CaseInsensitive) == 0)
            return directory.filePath(name);
    }
    return {};
}

void QtDialogs::showHelp(int contextNumber) {
    if (!help_) {
        help_ = new QTextBrowser;
        help_->setAttribute(Qt::WA_DeleteOnClose);
        help_->setWindowTitle(QStringLiteral("Hallgard Pro Help"));
        help_->resize(640, 480);
    }
    const QString file = helpFile();
    if (file.isEmpty()) {
        help_->setPlainText(QStringLiteral("The help file Admin.html is not in %1.")
                                .arg(QDir::toNativeSeparators(applicationDirectory_)));
    } else {
        QUrl page = QUrl::fromLocalFile(file);
        page.setFragment(QString::number(contextNumber));
        help_->setSource(page);
    }
    help_->show();
    help_->raise();
    help_->activateWindow();
}

void QtDialogs::quitHelp() {
    if (help_)
        help_->close();
}

}  // namespace hg
