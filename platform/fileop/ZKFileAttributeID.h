#pragma once
// The file attributes a request to change attributes names by number ("key_fileAttributeID").

enum ZKFileAttributeID : int {
    kZKFileAttributeHidden = 5,           // listed in the folder's ".hidden" file
    kZKFileAttributeLabel = 6,
    kZKFileAttributeLength = 7,
    kZKFileAttributeLocked = 8,           // the immutable attribute (needs root)
    kZKFileAttributeHidesExtension = 9,   // no such flag on this system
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
