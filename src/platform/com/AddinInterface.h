#pragma once
#include <QObject>
#include <QVariantList>
#include <cstdint>

// The add-in interface through which the mail client drives an add-in object.
namespace Com {

// How the add-in was connected.
enum ext_ConnectMode : int32_t {
    ext_cm_AfterStartup = 0,  // connected while the client was already running
    ext_cm_Startup = 1,       // connected at the client's start
    ext_cm_External = 2,
    ext_cm_CommandLine = 3,
};

// Why it was disconnected.
enum ext_DisconnectMode : int32_t {
    ext_dm_HostShutdown = 0,
    ext_dm_UserClosed = 1,
};

class IDTExtensibility2
{
public:
    virtual ~IDTExtensibility2() = default;
    // application is the client's Application object; addInInst the add-in's own entry.
    virtual void OnConnection(QObject* application, int32_t connectMode, QObject* addInInst,
                              QVariantList& custom) = 0;
    virtual void OnDisconnection(int32_t removeMode, QVariantList& custom) = 0;
    virtual void OnAddInsUpdate(QVariantList& custom) = 0;
    virtual void OnStartupComplete(QVariantList& custom) = 0;
    virtual void OnBeginShutdown(QVariantList& custom) = 0;
};

}  // namespace Com

#define IDTExtensibility2_iid "Ostrel.Com.IDTExtensibility2"
Q_DECLARE_INTERFACE(Com::IDTExtensibility2, IDTExtensibility2_iid)
