// Form: the order of Load / Activate / Unload, the Enter / Esc preview, twips and the controls.
#include "platform/qt/Form.h"
#include "platform/qt/WindowSet.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const hg::FormDeclaration kDialog{
    .objectName = "dialog", .caption = "A Dialog", .widthTwips = 3675, .heightTwips = 2415};

class RecordingForm : public hg::Form {
public:
    explicit RecordingForm(const hg::FormDeclaration& declaration = kDialog) : Form(declaration) {}
    std::vector<std::string> log;
    bool swallowF2 = false;

protected:
    void onLoad() override { log.push_back(isVisible() ? "load while visible" : "load"); }
    void onActivate() override { log.push_back("activate"); }
    void onUnload() override { log.push_back("unload"); }
    bool onKeyPress(QKeyEvent* event) override {
        log.push_back("key " + QKeySequence(event->key()).toString().toStdString());
        return swallowF2 && event->key() == Qt::Key_F2;
    }
};

using Log = std::vector<std::string>;

TEST(FormLifecycle, LoadsOnceBeforeFirstShowAndUnloadsOnceWhenClosed) {
    RecordingForm form;
    form.show();
    form.hide();
    form.show();
    EXPECT_TRUE(form.isLoaded());
    form.close();
    form.unload();
    EXPECT_FALSE(form.isLoaded());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.log, (Log{"load", "unload"}));
}

TEST(FormLifecycle, ExplicitLoadRunsWithoutShowingAndShowAfterUnloadLoadsAgain) {
    RecordingForm form;
    form.load();
    EXPECT_FALSE(form.isVisible());
    form.unload();
    form.show();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.log, (Log{"load", "unload", "load"}));
}

TEST(FormLifecycle, UnloadInsideLoadShowsNothing) {
    struct EndingForm : hg::Form {
        EndingForm() : Form(kDialog) {}
        void onLoad() override { unload(); }
    } form;
    form.show();
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.isLoaded());
}

TEST(FormLifecycle, ActivateOnEachActivation) {
    RecordingForm first;
    RecordingForm second;
    first.show();
    second.show();
    second.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second));
    first.log.clear();
    second.log.clear();
    for (RecordingForm* form : {&first, &second, &first}) {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }
    EXPECT_EQ(first.log, (Log{"activate", "activate"}));
    EXPECT_EQ(second.log, (Log{"activate"}));
    first.unload();
    second.unload();
}

TEST(FormLifecycle, LoadedFormsUnloadAtProgramEndHiddenOnesToo) {
    RecordingForm hidden;
    RecordingForm neverLoaded;
    hidden.show();
    hidden.hide();
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    EXPECT_EQ(std::count(hidden.log.begin(), hidden.log.end(), "unload"), 1);
    EXPECT_EQ(hidden.log.back(), "unload");
    EXPECT_TRUE(neverLoaded.log.empty());
}

// A dialog with a line edit, a multi-line box that would take Enter itself, and the two buttons.
struct PreviewDialog {
    RecordingForm form;
    QLineEdit* name = hg::makeTextBox(form, "name", 18, false, 960, 600, 2535, 285);
    QPlainTextEdit* notes = new QPlainTextEdit(&form);
    QPushButton* ok = hg::makeButton(form, "ok", "&Login", 2460, 1350, 1095, 375);
    QPushButton* cancel = hg::makeButton(form, "cancel", "Cancel", 600, 1350, 1095, 375);
    QPushButton* other = hg::makeButton(form, "other", "&Change Password", 600, 1800, 1095, 375);
    int okClicks = 0;
    int cancelClicks = 0;
    int otherClicks = 0;

    PreviewDialog() {
        form.setDefaultButton(ok);
        form.setCancelButton(cancel);
        QObject::connect(ok, &QPushButton::clicked, [this] { ++okClicks; });
        QObject::connect(cancel, &QPushButton::clicked, [this] { ++cancelClicks; });
        QObject::connect(other, &QPushButton::clicked, [this] { ++otherClicks; });
        form.show();
        form.activateWindow();
        (void)QTest::qWaitForWindowActive(&form);
    }
};

TEST(FormPreview, EnterAndEscPressTheButtonsAnywhereInTheForm) {
    struct Case {
        const char* where;
        Qt::Key key;
        int ok;
        int cancel;
        int other;
    };
    const Case cases[] = {
        {"name", Qt::Key_Return, 1, 0, 0},  {"name", Qt::Key_Enter, 1, 0, 0},
        {"name", Qt::Key_Escape, 0, 1, 0},  {"notes", Qt::Key_Return, 1, 0, 0},
        {"notes", Qt::Key_Escape, 0, 1, 0}, {"form", Qt::Key_Return, 1, 0, 0},
        {"form", Qt::Key_Escape, 0, 1, 0},  {"other", Qt::Key_Return, 0, 0, 1},
        {"name", Qt::Key_A, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.where) + " " + QKeySequence(c.key).toString().toStdString());
        PreviewDialog dialog;
        const std::string where = c.where;
        QWidget* target = where == "name"    ? static_cast<QWidget*>(dialog.name)
                          : where == "notes" ? static_cast<QWidget*>(dialog.notes)
                          : where == "other" ? static_cast<QWidget*>(dialog.other)
                                             : static_cast<QWidget*>(&dialog.form);
        target->setFocus();
        QTest::keyClick(target, c.key);
        EXPECT_EQ(dialog.okClicks, c.ok);
        EXPECT_EQ(dialog.cancelClicks, c.cancel);
        EXPECT_EQ(dialog.otherClicks, c.other);
        EXPECT_TRUE(dialog.form.isVisible()) << "a form never closes itself on a key";
        EXPECT_TRUE(dialog.notes->toPlainText().isEmpty()) << "the preview ran first";
        dialog.form.unload();
    }
}

TEST(FormPreview, DisabledButtonsTakeNoKeyAndTheControlGetsIt) {
    PreviewDialog dialog;
    dialog.ok->setEnabled(false);
    dialog.notes->setFocus();
    QTest::keyClick(dialog.notes, Qt::Key_Return);
    EXPECT_EQ(dialog.okClicks, 0);
    EXPECT_EQ(dialog.notes->toPlainText(), "\n");
    dialog.form.unload();
}

TEST(FormPreview, KeyPressHandlerRunsOnceFirstAndCanTakeTheKey) {
    PreviewDialog dialog;
    dialog.form.swallowF2 = true;
    dialog.name->setFocus();
    // F1 is ignored by the line edit and travels up to the form: still one call.
    QTest::keyClick(dialog.name, Qt::Key_F1);
    QTest::keyClick(dialog.name, Qt::Key_F2);
    QTest::keyClick(&dialog.form, Qt::Key_F1);
    QTest::keyClick(dialog.name, Qt::Key_Return);
    // The way the window system delivers it: through the window to the focused line edit.
    QTest::keyClick(dialog.form.windowHandle(), Qt::Key_F1);
    EXPECT_EQ(dialog.form.log,
              (Log{"load", "activate", "key F1", "key F2", "key F1", "key Return", "key F1"}));
    EXPECT_EQ(dialog.okClicks, 1);
    dialog.form.unload();
}

TEST(FormGeometry, TwipsAreFifteenToAPixelAndDialogsCentreOnTheScreen) {
    RecordingForm form;
    form.setTwipsSize(3675, 2415);
    EXPECT_EQ(form.size(), QSize(245, 161));
    QLabel* label = hg::makeLabel(form, "label", "Name:", 120, 600, 735, 255);
    EXPECT_EQ(label->geometry(), QRect(8, 40, 49, 17));
    EXPECT_EQ(hg::twipsToPixels(14), 0);

    form.centreOnScreen();
    const QRect screen = form.screen()->geometry();
    EXPECT_EQ(form.pos(), QPoint(screen.x() + (screen.width() - 245) / 2,
                                 screen.y() + (screen.height() - 161) / 2));
}

TEST(FormControls, PasswordBoxShowsStarsKeepsItsLimitAndHasNoContextMenu) {
    RecordingForm form;
    QLineEdit* password = hg::makeTextBox(form, "password", 18, true, 960, 960, 2535, 285);
    QLineEdit* plain = hg::makeTextBox(form, "plain", 0, false, 960, 600, 2535, 285);
    form.show();
    QTest::keyClicks(password, "secret");
    EXPECT_EQ(password->text(), "secret");
    EXPECT_EQ(password->displayText(), "******");
    password->setText(QString(30, 'x'));
    EXPECT_EQ(password->text().size(), 18);
    EXPECT_EQ(password->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(plain->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(plain->echoMode(), QLineEdit::Normal);
    EXPECT_GE(plain->maxLength(), 1000) << "0 means no limit";
    form.unload();
}

TEST(FormControls, ButtonAcceleratorClicksIt) {
    PreviewDialog dialog;
    dialog.name->setFocus();
    // Through the window, the way the window system delivers keys, so shortcuts are matched.
    QTest::keyClick(dialog.form.windowHandle(), Qt::Key_C, Qt::AltModifier);
    // A shortcut animates the click, which lands a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.otherClicks == 1; }));
    EXPECT_EQ(dialog.okClicks + dialog.cancelClicks, 0);
    dialog.form.unload();
}

TEST(SortedList, SortsWithoutRegardToCaseKeepingEqualNamesInAddingOrder) {
    hg::SortedList list;
    for (const char* name : {"Zeta", "alpha", "beta", "ALPHA", "Alpha2", "Beta"})
        list.addSorted(name);
    QStringList shown;
    for (int i = 0; i < list.count(); ++i) shown << list.item(i)->text();
    EXPECT_EQ(shown, (QStringList{"alpha", "ALPHA", "Alpha2", "beta", "Beta", "Zeta"}));
}

TEST(SortedList, AddsManyAtOnceInTheSameOrderAsOneByOne) {
    const QStringList names{"Zeta", "alpha", "beta", "ALPHA", "Alpha2", "Beta"};
    hg::SortedList empty;
    empty.addAllSorted(names);
    hg::SortedList filled;
    filled.addSorted("alpha");
    filled.addAllSorted({"Alpha", "aaa"});
    QStringList shown, more;
    for (int i = 0; i < empty.count(); ++i) shown << empty.item(i)->text();
    for (int i = 0; i < filled.count(); ++i) more << filled.item(i)->text();
    EXPECT_EQ(shown, (QStringList{"alpha", "ALPHA", "Alpha2", "beta", "Beta", "Zeta"}));
    EXPECT_EQ(more, (QStringList{"aaa", "alpha", "Alpha"}));
}

TEST(FormDeclaration, GivesNameCaptionFixedSizeAndTheBorderFlags) {
    struct Case {
        const char* what;
        hg::FormBorder border;
        bool closeBox;
        Qt::WindowType type;
        bool close, minimise, frameless;
    };
    const Case cases[] = {
        {.what = "main window",
         .border = hg::FormBorder::FixedSingle,
         .closeBox = true,
         .type = Qt::Window,
         .close = true,
         .minimise = true,
         .frameless = false},
        {.what = "dialog",
         .border = hg::FormBorder::FixedDialog,
         .closeBox = true,
         .type = Qt::Dialog,
         .close = true,
         .minimise = false,
         .frameless = false},
        {.what = "dialog without close box",
         .border = hg::FormBorder::FixedDialog,
         .closeBox = false,
         .type = Qt::Dialog,
         .close = false,
         .minimise = false,
         .frameless = false},
        {.what = "tool window",
         .border = hg::FormBorder::ToolWindow,
         .closeBox = false,
         .type = Qt::Tool,
         .close = false,
         .minimise = false,
         .frameless = false},
        {.what = "cover",
         .border = hg::FormBorder::None,
         .closeBox = true,
         .type = Qt::Tool,
         .close = false,
         .minimise = false,
         .frameless = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingForm form({.objectName = "userOpsForm",
                            .caption = "User Options",
                            .widthTwips = 4815,
                            .heightTwips = 2850,
                            .border = c.border,
                            .closeBox = c.closeBox});
        EXPECT_EQ(form.objectName(), "userOpsForm");
        EXPECT_EQ(form.windowTitle(), "User Options");
        EXPECT_EQ(form.size(), QSize(321, 190));
        const Qt::WindowFlags flags = form.windowFlags();
        EXPECT_EQ(form.windowType(), c.type);
        EXPECT_EQ(flags.testFlag(Qt::WindowCloseButtonHint), c.close);
        EXPECT_EQ(flags.testFlag(Qt::WindowSystemMenuHint), c.close);
        EXPECT_EQ(flags.testFlag(Qt::WindowMinimizeButtonHint), c.minimise);
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
        EXPECT_EQ(flags.testFlag(Qt::FramelessWindowHint), c.frameless);
        EXPECT_EQ(form.minimumSize() == form.maximumSize(), !c.frameless);
    }
}

TEST(FormHelp, F1AsksForTheWindowsHelpContextAndOnlyWhereThereIsOne) {
    RecordingForm withHelp({.objectName = "Main",
                            .caption = "Main",
                            .widthTwips = 3000,
                            .heightTwips = 2000,
                            .helpContext = 20});
    RecordingForm withoutHelp;
    std::vector<int> asked;
    for (RecordingForm* form : {&withHelp, &withoutHelp}) {
        QObject::connect(form, &hg::Form::helpRequested,
                         [&](int number) { asked.push_back(number); });
        QLineEdit* box = hg::makeTextBox(*form, "box", 0, false, 0, 0, 1500, 285);
        form->show();
        box->setFocus();
        QTest::keyClick(box, Qt::Key_F1);
        QTest::keyClick(form, Qt::Key_F1, Qt::ShiftModifier);
        form->unload();
    }
    EXPECT_EQ(asked, std::vector<int>{20});
}

TEST(FormDialogs, OwnerIsDisabledWhileTheDialogIsUpAndEnabledWhenItHidesOrUnloads) {
    RecordingForm owner;
    RecordingForm dialog;
    owner.show();
    for (const char* how : {"hide", "unload"}) {
        SCOPED_TRACE(how);
        owner.openDialog(dialog);
        EXPECT_FALSE(owner.isEnabled());
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.isEnabled());
        std::string(how) == "hide" ? dialog.hide() : dialog.unload();
        EXPECT_TRUE(owner.isEnabled());
    }
    // Once given back, a later show and hide of the dialog leaves the owner alone.
    dialog.show();
    owner.setEnabled(false);
    dialog.hide();
    EXPECT_FALSE(owner.isEnabled());
    owner.unload();
}

TEST(FormDialogs, ADialogWhoseLoadEndsItGivesTheOwnerBackAtOnce) {
    struct EndingForm : hg::Form {
        EndingForm() : Form(kDialog) {}
        void onLoad() override { unload(); }
    } dialog;
    RecordingForm owner;
    owner.show();
    owner.openDialog(dialog);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(owner.isEnabled());
    owner.unload();
}

TEST(WindowSet, MakesEachWindowOnFirstUseOnceAndUnloadsInTheStatedOrder) {
    struct First : RecordingForm {};
    struct Second : RecordingForm {};
    std::vector<std::string> made;
    std::vector<std::string> unloaded;
    hg::WindowSet<First, Second> windows([&](hg::Form& form) {
        made.push_back(typeid(form) == typeid(First) ? "first" : "second");
    });
    windows.setMaker<First>([] { return std::make_unique<First>(); });
    windows.setMaker<Second>([] { return std::make_unique<Second>(); });
    EXPECT_EQ(windows.ifMade<First>(), nullptr);
    First& first = windows.get<First>();
    EXPECT_EQ(&windows.get<First>(), &first);
    EXPECT_EQ(windows.ifMade<First>(), &first);
    EXPECT_EQ(windows.ifMade<Second>(), nullptr);
    Second& second = windows.get<Second>();
    EXPECT_EQ(made, (std::vector<std::string>{"first", "second"}));

    first.show();
    second.show();
    QObject::connect(&first, &hg::Form::hidden, [&] { unloaded.push_back("first"); });
    QObject::connect(&second, &hg::Form::hidden, [&] { unloaded.push_back("second"); });
    windows.unload<Second, First>();
    EXPECT_EQ(unloaded, (std::vector<std::string>{"second", "first"}));
    EXPECT_FALSE(first.isLoaded());
    // Nothing left to unload: a second call does nothing.
    windows.unload<Second, First>();
    EXPECT_EQ(unloaded.size(), 2u);
}

}  // namespace
