#pragma once

#include "catalogue/CatalogueTree.h"
#include "platform/ui/TreeView.h"

// The window's tree as the catalogue loading fills it: every node a caption the
// user may edit in place, children in the order added.
//
// A root's branch is built apart from the tree and put in whole when the next
// root comes or the loading ends (attachPending()): a node added to a shown
// tree costs a model notification each, which at 100,000 nodes is most of the
// start-up.
class CatalogueTreeView : public ui::TreeView, public CatalogueTree {
    Q_OBJECT
public:
    explicit CatalogueTreeView(QWidget *parent = nullptr) : ui::TreeView(parent) {}
    ~CatalogueTreeView() override;

    Node addTopLevel(const std::string &text) override;
    Node addChild(Node parent, const std::string &text) override;

    // Puts the branch being built into the tree. Run it when the loading ends,
    // also when it fails, so that every node added so far is shown.
    void attachPending();

private:
    QTreeWidgetItem *pending_ = nullptr;
};
