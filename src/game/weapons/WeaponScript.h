// WeaponScript: one first-person weapon of the local player. While selected it reads the fire, aim and
// reload inputs, runs its gun type's fire cadence, spawns bullets or grenades, keeps its magazine and
// reserve, plays its effects, and relays each shot to the other clients through WeaponSync_Catcher.
#pragma once

#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace sk {

class Camera;
class Random;
class CharacterController;
class FPScontroller;
class WalkSway;
class WeaponSync_Catcher;

enum class gunType : int { MACHINE_GUN = 0, GRENADE_LAUNCHER = 1, SHOTGUN = 2, KNIFE = 3 };

class WeaponScript : public Component {
public:
    SK_COMPONENT(WeaponScript)

    struct MachineGun {
        std::string bullet;  // template name
        Ref<GameObject> muzzleFlash;
        AudioClip fireSound, reloadSound;
        Ref<GameObject> pointLight;
        float fireRate = 0.05f;
        int bulletsPerClip = 40;
        int clips = 15;
        int bulletsLeft = 0;
        float reloadTime = 1;
        float NoAimErrorAngle = 3;
        float AimErrorAngle = 0;
    };
    struct shotGun {
        std::string bullet;
        int fractions = 5;
        float errorAngle = 3;
        float fireRate = 1;
        float reloadTime = 2;
        AudioClip fireSound, reloadSound;
        int bulletsPerClip = 40;
        int bulletsLeft = 0;
        int clips = 15;
        Ref<GameObject> smoke;
    };
    struct GrenadeLauncher {
        std::string projectile;
        AudioClip fireSound, reloadSound;
        int initialSpeed = 20;
        float shotDelay = 0;
        float waitBeforeReload = 0.5f;
        float reloadTime = 0.5f;
        int ammoCount = 1;
    };
    struct Knife {
        std::string bullet;
        AudioClip fireSound;
        float fireRate = 0.5f;
        float delayTime = 0;
    };
    struct AimVariables {
        Vector3 aimPosition{0, 0, 0};
        float smoothTime = 5;
        int toFov = 45;
        float aimBobbingAmount = 0;
        bool playAnimation = false;
    };
    struct RotationReal {
        int RotationAmplitude = 2;
        int smooth = 7;
    };
    struct SmoothMov {
        float maxAmount = 0.5f;
        int Smooth = 3;
    };
    struct cameraRecoil {
        float recoilPower = 0.5f;
        float shakeAmount = 6;
        int smooth = 3;
    };

    // ---- template data ----
    gunType GunType = gunType::MACHINE_GUN;
    std::string weaponName;
    bool singleFire = false;
    bool Recoil = false;
    Ref<Transform> firePoint;
    // The view the aim point is taken from; without one, the object tagged "MainCamera" under the
    // player, then the movement controller's look object, then the weapon itself.
    Ref<Transform> aimCamera;
    MachineGun machineGun;
    shotGun ShotGun;
    GrenadeLauncher grenadeLauncher;
    Knife knife;
    AimVariables Aim;
    RotationReal RotRealism;
    SmoothMov SmoothMovement;
    cameraRecoil CameraRecoil;

    // ---- run-time state ----
    bool aimed = false;
    bool fire = false;
    bool canAim = false;
    bool isReload = false;
    bool noBullets = false;
    bool canFire = false;
    Ref<GameObject> player;
    Ref<FPScontroller> motor;
    Ref<CharacterController> controller;
    Ref<WeaponSync_Catcher> wsc;
    // The view's rest field of view: the same for every weapon of the player (taken once, before any
    // weapon zoomed), so that no weapon can take another's zoom for the rest.
    float defaultFov = 60, currentFov = 60;
    // The view's field of view as the aiming step leaves it; written to the player's camera.
    float fieldOfView = 60;
    Vector3 defaultPosition{0, 0, 0}, currentPosition{0, 0, 0};
    float defaultBobbingAmount = 0;
    Ref<WalkSway> walkSway;
    // The weapon's place is its glide position plus the movement lag, which eases toward its
    // target offset and never leaves the maxAmount box around the glide.
    Vector3 glidePosition{0, 0, 0};
    Vector3 lagOffset{0, 0, 0};
    double lastShot = -10;
    float errorAngle = 0;
    double nextFireTime = 0;
    Quaternion camDefaultRotation{1, 0, 0, 0};
    Quaternion camPos{1, 0, 0, 0};
    // Shots and swings that spawned something, for the HUD and tests.
    int shotsFired = 0;

    void Deserialize(Fields& f) override;
    void Start() override;
    void Update() override;
    void OnDisable() override;

    void selectWeapon();
    void deselectWeapon();
    // Where the view looks: the first thing within 300 units, else the point 100 units ahead.
    Vector3 GetCenterOfScreen() const;

    // The magazine and reserve of the weapon's own gun type (0 for the knife; the launcher's grenades
    // as the magazine).
    int magazine() const;
    int reserve() const;

    // The shots, public for the fire cadence and tests.
    void fireCadence();
    Sequence machineGunOneShot();
    Sequence shotGunOneShot();
    Sequence grenadeLauncherOneShot();
    Sequence knifeOneShot();
    Sequence machineGunReload();
    Sequence shotGunReload();
    Sequence grenadeLauncherReload();

    // The camera kick of one shot of a gun type, in Euler degrees (negative x turns the view up).
    static Vector3 kickFor(gunType type, float shakeAmount, Random& random);
    // Turns the camera toward the kick, holds it `hold` seconds, then lets it return to rest.
    void startCameraKick(Vector3 kick, float hold);

    // The look speed an axis reading means: the axes report movement per frame, the sway follows
    // movement per 1/50 s, so the same mouse speed sways alike at any frame rate.
    static float lookSpeed(float axisThisFrame, float dt);
    // 1 - e^(-rate dt): easing that ends in the same place whatever the frame rate.
    static float easing(float rate, float dt);

private:
    // Back to rest: no aim, the rest field of view, the camera at its rest rotation, no kick pending.
    void restView();
    // Tells the weapon's view animation (WeaponAnimation or SniperAnimation, when it has one).
    void viewAnimation(const char* op, const MessageArg& arg = {});
    void countShot();
    void findParts();
    void aimingStep(float dt);
    void swayStep(float dt);
    void smoothMoveStep(float dt);
    void cameraRecoilStep(float dt);
    void triggerStep();
    void inputStep();
    void playSound(const AudioClip& clip);
    void relay();
    void recoilKick();
    // With recoil on: the player's look rises and the camera kicks, held `hold` seconds.
    void kickView(float hold);
    // Where shots leave: the fire point, or the weapon itself without one.
    Transform* muzzle();
    // Turns `fp` toward what the view's centre looks at.
    void aimAtScreenCentre(Transform& fp) const;
    // The end of a magazine reload: the magazine refilled from the reserve, aiming and running allowed.
    void finishMagazineReload(int& bulletsLeft, int& clips, int bulletsPerClip);
    void startReload();
    // An empty magazine with a reserve reloads on its own a second after it ran dry.
    void armReload();
    Sequence pendingReload();
    void stopReloads();
    Transform* aimView() const;
    GameObject* spawnBullet(const std::string& templ, const Vector3& pos, const Quaternion& rot);
    Sequence muzzleFlashEffect();
    Sequence smokeEffect();
    Sequence cameraKick(Vector3 kick, float hold);
    bool motorRunning() const;

    std::vector<SequenceHandle> reloads_;
    SequenceHandle pendingReload_;
    bool swingPending_ = false;  // a knife swing waits for its hit
    SequenceHandle kick_;
    Ref<Camera> camera_;
};

}  // namespace sk
