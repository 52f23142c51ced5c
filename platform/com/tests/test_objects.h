#pragma once
// Small interfaces and one object implementing two of them, shared by the tests.

#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

struct IShape
    : com::Interface<IShape, IUnknown, com::guid("{6A1E0C11-3F0B-4D6E-9C1A-0B5E3A7D2C01}")> {
    virtual HRESULT get_Sides(long* sides) = 0;
};

// Derived interface: an object implementing IPolygon answers IShape too.
struct IPolygon
    : com::Interface<IPolygon, IShape, com::guid("{6A1E0C11-3F0B-4D6E-9C1A-0B5E3A7D2C02}")> {
    virtual HRESULT get_Regular(bool* regular) = 0;
};

struct IColoured
    : com::Interface<IColoured, IUnknown, com::guid("{6A1E0C11-3F0B-4D6E-9C1A-0B5E3A7D2C03}")> {
    virtual HRESULT get_Colour(long* colour) = 0;
};

// Implemented by nothing.
struct IUnimplemented : com::Interface<IUnimplemented, IUnknown,
                                       com::guid("{6A1E0C11-3F0B-4D6E-9C1A-0B5E3A7D2C04}")> {
    virtual HRESULT raw_Nothing() = 0;
};

COM_SMARTPTR_TYPEDEF(IShape);
COM_SMARTPTR_TYPEDEF(IPolygon);
COM_SMARTPTR_TYPEDEF(IColoured);
COM_SMARTPTR_TYPEDEF(IUnimplemented);

// Counts its living instances so that tests see exactly when the last Release destroys it.
class Square : public com::ComObject<IPolygon, IColoured> {
public:
    explicit Square(int& alive) : alive_(alive) { ++alive_; }
    ~Square() override { --alive_; }

    HRESULT get_Sides(long* sides) override {
        *sides = 4;
        return S_OK;
    }
    HRESULT get_Regular(bool* regular) override {
        *regular = true;
        return S_OK;
    }
    HRESULT get_Colour(long* colour) override {
        *colour = 0xFF0000;
        return S_OK;
    }

    // The reference count as AddRef reports it, without changing it.
    ULONG refs() {
        AddRef();
        return Release();
    }

private:
    int& alive_;
};
