#pragma once

#include "catalogue/CatalogueTree.h"
#include "platform/ui/TreeView.h"

// The window's tree as the catalogue loading fills it: every node a caption the
// user may edit in place, children in the order added.
class CatalogueTreeView : public ui::TreeView, public CatalogueTree {
    Q_OBJECT
public:
    explicit CatalogueTreeView(QWidget *parent = nullptr) : ui::TreeView(parent) {}

    Node addTopLevel(const std::string &text) override;
    Node addChild(Node parent, const std::string &text) override;
};
