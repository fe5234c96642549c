// The resource section of a program image, as the resource compiler
// (platform/tools/rc.py) emits it. A type or name is either a number
// (when the text is null) or a text.
#pragma once

struct SimResourceEntry {
    const char16_t* typeName;
    unsigned typeId;
    const char16_t* name;
    unsigned id;
    const unsigned char* data;
    unsigned size;
};

// Every program image exports this table, ended by an entry whose data is null.
extern "C" const SimResourceEntry SimResources[];
