#include "platform/ui/TreeView.h"
#include "tests/support/GuiTest.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Tree {
    QWidget window;
    ui::TreeView *tree = new ui::TreeView(&window);
    QLineEdit *other = new QLineEdit(&window); // somewhere else for the focus to go
    QTreeWidgetItem *root = nullptr;
    QTreeWidgetItem *leaf = nullptr;

    Tree() {
        tree->setGeometry(0, 0, 181, 300);
        other->setGeometry(0, 310, 100, 20);
        root = new QTreeWidgetItem(tree, QStringList{QStringLiteral("国内报纸")});
        auto *parent = new QTreeWidgetItem(root, QStringList{QStringLiteral("北京")});
        leaf = new QTreeWidgetItem(parent, QStringList{QStringLiteral("人民日报")});
        window.resize(200, 340);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    QPoint centreOf(QTreeWidgetItem *item) { return tree->visualItemRect(item).center(); }
    QPoint emptySpace() { return QPoint(60, tree->viewport()->height() - 10); }
};

TEST(TreeView, DoubleClickOnANodeTogglesItFirstThenSignals) {
    Tree t;
    bool expandedWhenSignalled = false;
    int emitted = 0;
    QObject::connect(t.tree, &ui::TreeView::dblClick, [&] {
        ++emitted;
        expandedWhenSignalled = t.root->isExpanded();
    });
    testsupport::doubleClick(t.tree->viewport(), t.centreOf(t.root));
    EXPECT_EQ(emitted, 1);
    EXPECT_TRUE(expandedWhenSignalled);
    EXPECT_EQ(t.tree->selectedNode(), t.root);
}

TEST(TreeView, DoubleClickOnEmptySpaceSignalsAndKeepsTheSelection) {
    Tree t;
    t.tree->expandAll();
    t.tree->setCurrentItem(t.leaf);
    int emitted = 0;
    QObject::connect(t.tree, &ui::TreeView::dblClick, [&] { ++emitted; });
    ASSERT_EQ(t.tree->itemAt(t.emptySpace()), nullptr);
    testsupport::doubleClick(t.tree->viewport(), t.emptySpace());
    EXPECT_EQ(emitted, 1);
    EXPECT_EQ(t.tree->selectedNode(), t.leaf);
    // Right button double-clicks are not the tree's activation.
    testsupport::doubleClick(t.tree->viewport(), t.emptySpace(), Qt::RightButton);
    EXPECT_EQ(emitted, 1);
}

TEST(TreeView, LevelCountsAncestors) {
    Tree t;
    EXPECT_EQ(ui::TreeView::level(t.root), 0);
    EXPECT_EQ(ui::TreeView::level(t.root->child(0)), 1);
    EXPECT_EQ(ui::TreeView::level(t.leaf), 2);
}

// Whether the tree's image shows any pixel in the selection colour.
bool showsSelection(ui::TreeView *tree) {
    const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    const QImage image = tree->viewport()->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)) == highlight)
                return true;
    return false;
}

TEST(TreeView, SelectionHiddenWhileTheTreeHasNoFocus) {
    Tree t;
    t.tree->expandAll();
    t.tree->setCurrentItem(t.leaf);
    t.tree->setFocus();
    ASSERT_TRUE(t.tree->hasFocus());
    EXPECT_TRUE(showsSelection(t.tree));
    t.other->setFocus();
    ASSERT_FALSE(t.tree->hasFocus());
    EXPECT_FALSE(showsSelection(t.tree));
    EXPECT_EQ(t.tree->selectedNode(), t.leaf); // hidden, not lost
}

TEST(TreeView, ACutOffCaptionIsKnownAndAShortOneIsNot) {
    Tree t;
    t.tree->expandAll();
    EXPECT_FALSE(t.tree->captionCutOff(t.root));
    t.leaf->setText(0, QString(QStringLiteral("很长的报纸名称")).repeated(6));
    EXPECT_TRUE(t.tree->captionCutOff(t.leaf));
}

TEST(TreeView, ClickOnTheSelectedCaptionEditsItEnterKeepsEscCancels) {
    struct Case {
        Qt::Key key;
        const char *expected;
    } cases[] = {{Qt::Key_Return, "新名字"}, {Qt::Key_Escape, "国内报纸"}};
    for (const Case &c : cases) {
        Tree t;
        t.root->setFlags(t.root->flags() | Qt::ItemIsEditable);
        t.tree->setFocus();
        t.tree->setCurrentItem(t.root);
        QTest::mouseClick(t.tree->viewport(), Qt::LeftButton, Qt::NoModifier, t.centreOf(t.root));
        QLineEdit *editor = nullptr;
        testsupport::waitFor([&] { return (editor = t.tree->viewport()->findChild<QLineEdit *>()) && editor->isVisible(); });
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        editor->insert(QStringLiteral("新名字")); // typed
        QTest::keyClick(editor, c.key);
        QApplication::processEvents(); // the delegate commits through a queued call
        EXPECT_EQ(t.root->text(0), QString::fromUtf8(c.expected));
    }
}

} // namespace
