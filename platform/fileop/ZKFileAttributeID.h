#pragma once
// The file attributes a request to change attributes names by number ("key_fileAttributeID").

enum ZKFileAttributeID : int {
    kZKFileAttributeLabel = 6,
    kZKFileAttributeLength = 7,
    kZKFileAttributeAttributeModificationDate = 12,
    kZKFileAttributeModificationDate = 13,
    kZKFileAttributeCreationDate = 14,
    kZKFileAttributeOwner = 15,
    kZKFileAttributeGroup = 16,
    kZKFileAttributePermissions = 17,
    kZKFileAttributeStickyBit = 18,
    kZKFileAttributeComment = 19,
    kZKFileAttributeTags = 20,
    kZKFileAttributeRating = 21,
};
