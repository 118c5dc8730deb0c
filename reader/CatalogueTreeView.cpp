#include "CatalogueTreeView.h"

namespace {

QTreeWidgetItem *node(const std::string &text) {
    auto *item = new QTreeWidgetItem(QStringList{QString::fromStdString(text)});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}

} // namespace

CatalogueTreeView::~CatalogueTreeView() { delete pending_; }

CatalogueTree::Node CatalogueTreeView::addTopLevel(const std::string &text) {
    attachPending();
    pending_ = node(text);
    return pending_;
}

CatalogueTree::Node CatalogueTreeView::addChild(Node parent, const std::string &text) {
    QTreeWidgetItem *item = node(text);
    static_cast<QTreeWidgetItem *>(parent)->addChild(item);
    return item;
}

void CatalogueTreeView::attachPending() {
    if (pending_)
        addTopLevelItem(std::exchange(pending_, nullptr));
}
