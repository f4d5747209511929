#ifndef VAULTSCANBOX_H
#define VAULTSCANBOX_H

class VaultCatalogue;

// The vault scan as the user sees it: under a waiting box while the catalogue reads the vault
// folder. With no key there is nothing to scan, and no box.
class VaultScanBox
{
public:
    static void scan(VaultCatalogue &catalogue);
};

#endif // VAULTSCANBOX_H
