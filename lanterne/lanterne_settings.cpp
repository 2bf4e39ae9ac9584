#include "lanterne/lanterne_settings.h"

#include "support/file_store.h"

KX_REGISTRY LanterneSettings()
{
    return KX_REGISTRY("Software\\MorvaneUtilities\\Lanterne");
}

std::string LanterneDataDir()
{
    return KX_REGISTRY::GetDataDir() + "Lanterne/";
}

bool MakeLanterneDataDir()
{
    return MakeFolders(LanterneDataDir());
}

std::string ContactsFilePath()
{
    return LanterneDataDir() + "contacts.txt";
}

std::string TemplateFilePath()
{
    return LanterneDataDir() + "template.txt";
}

std::string ReadMonitoredAddress(const KX_REGISTRY& settings)
{
    std::string address = "0.0.0.0";
    settings.GetEntry("MonitoredAddress", address);
    return address;
}
