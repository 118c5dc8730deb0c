#include "SonFinder.h"

CatalogueLoader::SonAdded SonFinder::gather() {
    sons_ = {};
    nodes_.clear();
    built_ = {};
    index_.reset();
    return [this](const CatalogueLoader::Son &son) {
        sons_.add(son.root, son.parent, son.name, son.address);
        nodes_.push_back(son.node);
    };
}

void SonFinder::loadingEnded() {
    built_ = std::async(std::launch::async,
                        [sons = std::move(sons_)]() mutable { return std::make_unique<SonIndex>(std::move(sons)); });
    sons_ = {};
}

const SonIndex *SonFinder::index() {
    if (built_.valid())
        index_ = built_.get();
    return index_.get();
}
