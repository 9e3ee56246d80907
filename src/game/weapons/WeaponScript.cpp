// First-person weapon: input, fire cadence, the four gun types' shots, reloads, effects and feel.
#include "game/weapons/WeaponScript.h"

#include <algorithm>
#include <cmath>

#include "game/player/FPScontroller.h"
#include "game/player/WalkSway.h"
#include "game/weapons/Bullet.h"
#include "game/weapons/Projectile.h"
#include "game/weapons/WeaponManager.h"
#include "game/weapons/WeaponSync_Catcher.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"

namespace sk {

namespace {

// Moves rounds from the reserve into the magazine, as many as fit and the reserve holds.
void refillMagazine(int& bulletsLeft, int& clips, int bulletsPerClip) {
    // clips counts single rounds in reserve, not whole magazines. With none left the magazine
    // stays as it is.
    if (clips <= 0) return;
    const int need = bulletsPerClip - bulletsLeft;
    // Take a magazine size of 40 with 5 rounds left. A reserve of 100 gives 35 and keeps 65, so
    // the magazine is full; a reserve of 20 gives everything, leaving 25 in the magazine and 0 in
    // reserve.
    if (need < clips) {
        clips -= need;
        bulletsLeft += need;
    } else {
        bulletsLeft += clips;
        clips = 0;
    }
}

// bulletsLeft is not read from the template: Start fills the magazine from bulletsPerClip, so a
// full magazine comes on top of the clips reserve.
void readMachineGun(Fields f, WeaponScript::MachineGun& m) {
    f.get("bullet", m.bullet);
    f.getRef("muzzleFlash", m.muzzleFlash);
    f.getRef("pointLight", m.pointLight);
    readClip(f, "fireSound", m.fireSound);
    readClip(f, "reloadSound", m.reloadSound);
    f.get("fireRate", m.fireRate);
    f.get("bulletsPerClip", m.bulletsPerClip);
    f.get("clips", m.clips);
    f.get("reloadTime", m.reloadTime);
    f.get("NoAimErrorAngle", m.NoAimErrorAngle);
    f.get("AimErrorAngle", m.AimErrorAngle);
}

void readShotGun(Fields f, WeaponScript::shotGun& s) {
    f.get("bullet", s.bullet);
    f.get("fractions", s.fractions);
    f.get("errorAngle", s.errorAngle);
    f.get("fireRate", s.fireRate);
    f.get("reloadTime", s.reloadTime);
    readClip(f, "fireSound", s.fireSound);
    readClip(f, "reloadSound", s.reloadSound);
    f.get("bulletsPerClip", s.bulletsPerClip);
    f.get("clips", s.clips);
    f.getRef("smoke", s.smoke);
}

// ammoCount is the launcher's whole supply. magazine() returns it directly, reserve() gives 0 for
// this gun type, and Start leaves it as read.
void readGrenadeLauncher(Fields f, WeaponScript::GrenadeLauncher& g) {
    f.get("projectile", g.projectile);
    readClip(f, "fireSound", g.fireSound);
    readClip(f, "reloadSound", g.reloadSound);
    f.get("initialSpeed", g.initialSpeed);
    f.get("shotDelay", g.shotDelay);
    f.get("waitBeforeReload", g.waitBeforeReload);
    f.get("reloadTime", g.reloadTime);
    f.get("ammoCount", g.ammoCount);
}

void readKnife(Fields f, WeaponScript::Knife& k) {
    f.get("bullet", k.bullet);
    readClip(f, "fireSound", k.fireSound);
    f.get("fireRate", k.fireRate);
    f.get("delayTime", k.delayTime);
}

// Searches depth first, the object itself before its children, and returns the first match. With
// several objects under one tag, the order of the hierarchy decides.
GameObject* findTagged(GameObject& o, const std::string& tag) {
    if (o.tag == tag) return &o;
    for (Transform* child : o.transform()->children())
        if (GameObject* g = findTagged(*child->gameObject(), tag)) return g;
    return nullptr;
}

}  // namespace

void WeaponScript::Deserialize(Fields& f) {
    f.get("gunType", GunType);
    f.get("weaponName", weaponName);
    f.get("singleFire", singleFire);
    f.get("Recoil", Recoil);
    f.getRef("firePoint", firePoint);
    f.getRef("aimCamera", aimCamera);
    readMachineGun(f.child("machineGun"), machineGun);
    readShotGun(f.child("ShotGun"), ShotGun);
    readGrenadeLauncher(f.child("grenadeLauncher"), grenadeLauncher);
    readKnife(f.child("knife"), knife);
    Fields a = f.child("Aim");
    a.get("aimPosition", Aim.aimPosition);
    // smoothTime divides the frame time in aimingStep, so a larger value glides more slowly. The
    // smooth values further down are rates passed to easing(), where a larger value is faster.
    a.get("smoothTime", Aim.smoothTime);
    a.get("toFov", Aim.toFov);
    a.get("aimBobbingAmount", Aim.aimBobbingAmount);
    a.get("playAnimation", Aim.playAnimation);
    Fields r = f.child("RotRealism");
    r.get("RotationAmplitude", RotRealism.RotationAmplitude);
    r.get("smooth", RotRealism.smooth);
    Fields m = f.child("SmoothMovement");
    m.get("maxAmount", SmoothMovement.maxAmount);
    m.get("Smooth", SmoothMovement.Smooth);
    Fields c = f.child("CameraRecoil");
    c.get("recoilPower", CameraRecoil.recoilPower);
    c.get("shakeAmount", CameraRecoil.shakeAmount);
    c.get("smooth", CameraRecoil.smooth);
}

void WeaponScript::findParts() {
    // The object that carries the CharacterController above the weapon counts as the player.
    // Without one, player and motor are not set here, so later uses of them test for null.
    if (auto* capsule = GetComponentInParent<CharacterController>()) {
        controller = capsule;
        player = capsule->gameObject();
        motor = player->GetComponent<FPScontroller>();
    }
    wsc = GetComponent<WeaponSync_Catcher>();
    walkSway = GetComponentInParent<WalkSway>();
    // A view set in the template wins. The search runs only when there is none and a player was
    // found, since it walks the player's hierarchy.
    if (!aimCamera.get() && player.get()) {
        if (GameObject* cam = findTagged(*player.get(), "MainCamera"))
            aimCamera = cam->transform();
        else if (FPScontroller* m = motor.get(); m && m->lookObj.get())
            aimCamera = m->lookObj->transform();
    }
}

Transform* WeaponScript::aimView() const {
    if (Transform* t = aimCamera.get()) return t;
    return transform();
}

void WeaponScript::Start() {
    // Must come first: the camera lookup and the rest rotation below both depend on the aimCamera
    // that findParts may fill in.
    findParts();
    if (Transform* view = aimCamera.get()) camera_ = view->GetComponent<Camera>();
    // The rest of the view is taken once per player, before any weapon has turned or zoomed it; a
    // weapon that starts later (picked up, or first drawn mid-kick) takes the same rest.
    WeaponManager* manager = GetComponentInParent<WeaponManager>();
    // Suppose one weapon is zoomed to 45 while another starts for the first time. Reading the
    // camera then would make 45 the second weapon's rest, so the first weapon to start stores the
    // values in the manager and the others copy them.
    if (manager && !manager->viewRestTaken) {
        manager->viewRestTaken = true;
        manager->restFov = camera_.get() ? camera_->fieldOfView : fieldOfView;
        manager->restCameraRotation = aimView()->localRotation;
    }
    camDefaultRotation = camPos = manager ? manager->restCameraRotation : aimView()->localRotation;
    defaultFov = currentFov = fieldOfView =
        manager ? manager->restFov : (camera_.get() ? camera_->fieldOfView : fieldOfView);
    if (WalkSway* sway = walkSway.get()) defaultBobbingAmount = sway->bobbingAmount;
    // All three positions start equal, so the first aiming step has no distance to glide and the
    // weapon does not drift into place.
    defaultPosition = currentPosition = glidePosition = transform()->localPosition;
    lagOffset = Vec3::zero;
    switch (GunType) {
        case gunType::MACHINE_GUN:
            machineGun.bulletsLeft = machineGun.bulletsPerClip;
            if (GameObject* flash = machineGun.muzzleFlash.get()) flash->SetActive(false);
            canAim = canFire = true;
            break;
        case gunType::SHOTGUN:
            ShotGun.bulletsLeft = ShotGun.bulletsPerClip;
            if (GameObject* smoke = ShotGun.smoke.get()) smoke->SetActive(false);
            canAim = canFire = true;
            break;
        case gunType::GRENADE_LAUNCHER:
            canAim = canFire = true;
            break;
        case gunType::KNIFE:
            canAim = false;
            canFire = true;
            break;
    }
}

void WeaponScript::selectWeapon() {
    // isReload is not touched here because deselectWeapon has already cleared it. A weapon drawn
    // with an empty magazine gets its reload from Update once canFire is true again.
    canFire = true;
    canAim = GunType != gunType::KNIFE;
    aimed = false;
    viewAnimation("takeIn");
}

void WeaponScript::viewAnimation(const char* op, const MessageArg& arg) {
    gameObject()->BroadcastMessage(op, arg, SendMessageOptions::DontRequireReceiver);
}

void WeaponScript::countShot() {
    ++shotsFired;
    // Down the sights the fire animation plays only where the weapon asks for it.
    if (!aimed || Aim.playAnimation) viewAnimation("Fire");
}

void WeaponScript::restView() {
    aimed = false;
    // Stopping the kick ends its sequence before it can put camPos back, so the next line does
    // that by hand. The view is then set directly instead of eased, because a hidden weapon gets
    // no further steps to finish the easing.
    kick_.stop();
    camPos = camDefaultRotation;
    if (Transform* view = aimCamera.get()) view->localRotation = camDefaultRotation;
    currentFov = fieldOfView = defaultFov;
    if (Camera* cam = camera_.get()) cam->fieldOfView = defaultFov;
    if (WalkSway* sway = walkSway.get()) sway->bobbingAmount = defaultBobbingAmount;
}

void WeaponScript::deselectWeapon() {
    // Before Start has run, the default rotation and field of view are just initial member values,
    // not the measured rest, and must not be written to the player's view.
    if (started()) restView();
    viewAnimation("takeOut");
    // Clearing canFire also keeps Update from arming a new reload for an empty weapon on its way
    // into the holster.
    aimed = canFire = canAim = isReload = false;
    // A reload that the holster interrupts moves no bullets, however little of it was left, and one
    // still waiting to start never starts in the holster (where hiding would cut it off half-way).
    stopReloads();
}

void WeaponScript::OnDisable() {
    // Hidden by a switch, a vehicle or death: the player must not keep this weapon's zoom or kick.
    if (started()) restView();
    // A weapon merely switched off (a menu over the match) keeps its sequences and flags.
    if (gameObject()->activeInHierarchy()) return;
    // Hiding ends the weapon's sequences where they stand; none of them is left to clear its flags.
    stopReloads();
    isReload = noBullets = false;
    // A delayed swing clears this flag only after its wait. If hiding ended the swing during that
    // wait, a flag left set would make knifeOneShot refuse every later press.
    swingPending_ = false;
}

// Stops the waiting reload and those under way, but leaves isReload alone, so each caller has to
// clear it. A stopped reload does not get to finishMagazineReload, which is why no rounds move.
void WeaponScript::stopReloads() {
    pendingReload_.stop();
    for (auto& r : reloads_)
        r.stop();
    reloads_.clear();
}

int WeaponScript::magazine() const {
    switch (GunType) {
        case gunType::MACHINE_GUN:
            return machineGun.bulletsLeft;
        case gunType::SHOTGUN:
            return ShotGun.bulletsLeft;
        case gunType::GRENADE_LAUNCHER:
            return grenadeLauncher.ammoCount;
        case gunType::KNIFE:
            return 0;
    }
    return 0;
}

int WeaponScript::reserve() const {
    switch (GunType) {
        case gunType::MACHINE_GUN:
            return machineGun.clips;
        case gunType::SHOTGUN:
            return ShotGun.clips;
        // A reserve of 0 keeps the launcher and the knife out of the automatic reload in Update.
        default:
            return 0;
    }
}

bool WeaponScript::motorRunning() const {
    const FPScontroller* m = motor.get();
    return m && m->Running;
}

// ---- per frame ----

void WeaponScript::Update() {
    // While the game is paused, nothing moves and no input is read, so a click in a menu neither
    // fires nor toggles the aim.
    if (time().timeScale < 0.01f) return;
    const float dt = time().deltaTime;
    // aimingStep has to run before smoothMoveStep: it moves glidePosition, to which the later step
    // adds the fresh lag.
    aimingStep(dt);
    swayStep(dt);
    smoothMoveStep(dt);
    if (Recoil) cameraRecoilStep(dt);
    // Drawn again empty (its pending reload was cancelled by the holster), the weapon reloads as
    // it would have when the last round left.
    if (started() && canFire && !isReload && !pendingReload_.running() && magazine() <= 0 && reserve() > 0 &&
        (GunType == gunType::MACHINE_GUN || GunType == gunType::SHOTGUN))
        armReload();
    // triggerStep acts on the fire flag that inputStep set in the previous frame, so held fire
    // starts one frame after the press. Single fire does not wait, because inputStep calls the
    // shot itself.
    triggerStep();
    // aimingStep already ignores the aim while running. Clearing the flag as well means the weapon
    // does not return to the sights when the run ends; the player has to aim again.
    if (motorRunning()) aimed = false;
    inputStep();
}

float WeaponScript::lookSpeed(float axisThisFrame, float dt) {
    // Written as !(dt > 0) so that a NaN frame time is turned away along with zero and negative
    // ones. A reading of 0.5 in a 0.01 s frame and one of 1.0 in a 0.02 s frame both come out as
    // 1.0.
    if (!(dt > 0) || !std::isfinite(axisThisFrame)) return 0;
    return axisThisFrame * (0.02f / dt);
}

float WeaponScript::easing(float rate, float dt) {
    if (!(dt > 0) || !(rate > 0)) return 0;
    // With rate 3, one step of 0.1 s covers about 26% of the way. Two steps of 0.05 s cover about
    // 14% each of what remains, which again makes 26%.
    return 1 - std::exp(-rate * dt);
}

void WeaponScript::aimingStep(float dt) {
    float bob = defaultBobbingAmount;
    // Running overrides the aim at once, even though the aimed flag is cleared only later in the
    // frame.
    if (!aimed || motorRunning()) {
        currentPosition = defaultPosition;
        currentFov = defaultFov;
        errorAngle = machineGun.NoAimErrorAngle;
    } else {
        currentPosition = Aim.aimPosition;
        currentFov = static_cast<float>(Aim.toFov);
        bob = Aim.aimBobbingAmount;
        errorAngle = machineGun.AimErrorAngle;
    }
    if (WalkSway* sway = walkSway.get()) sway->bobbingAmount = bob;
    // A smoothTime of 5 and a frame of 0.02 s move 0.4% of the remaining distance per frame. Zero
    // or less snaps straight to the target, and the clamp keeps a frame longer than smoothTime
    // from overshooting.
    const float k = Aim.smoothTime > 0 ? Mathf::Clamp01(dt / Aim.smoothTime) : 1.0f;
    glidePosition = Vec3::Lerp(glidePosition, currentPosition, k);
    transform()->localPosition = glidePosition + lagOffset;
    fieldOfView = Mathf::Lerp(fieldOfView, currentFov, k);
    if (Camera* cam = camera_.get()) cam->fieldOfView = fieldOfView;
}

void WeaponScript::swayStep(float dt) {
    const float ax = lookSpeed(input().touchAxis("Mouse X"), dt);
    const float ay = lookSpeed(input().touchAxis("Mouse Y"), dt);
    const float amp = static_cast<float>(RotRealism.RotationAmplitude);
    // Speeds up to 0.1 count as stillness, which makes the target the identity rotation and lets
    // the weapon swing back. With an amplitude of 2, a speed of 1.5 aims for 3 degrees of yaw.
    const float yaw = std::abs(ax) > 0.1f ? ax * amp : 0.0f;
    const float pitch = std::abs(ay) > 0.1f ? -ay * amp : 0.0f;
    transform()->localRotation = Quat::Slerp(transform()->localRotation, Quat::Euler(pitch, yaw, 0),
                                             easing(static_cast<float>(RotRealism.smooth), dt));
}

void WeaponScript::smoothMoveStep(float dt) {
    const float m = std::max(0.0f, SmoothMovement.maxAmount);
    const float vy = controller.get() ? controller->velocity().y : 0.0f;
    float v = input().touchAxis("Vertical");
    if (!std::isfinite(v)) v = 0;
    float dy = 0;
    // The weapon trails vertical motion. With maxAmount 0.5, rising faster than 1.5 pushes it down
    // by 0.5 and falling faster than 1.5 lifts it by 0.5; slower motion leaves the height alone.
    if (vy > m + 1)
        dy = -m;
    else if (vy < -(m + 1))
        dy = m;
    // Walking forward pulls the weapon back toward the player: an input of 1 with maxAmount 0.5
    // gives -0.5.
    const float dz = Mathf::Clamp(-v, -m, m);
    lagOffset =
        Vec3::Lerp(lagOffset, Vector3(0, dy, dz), easing(static_cast<float>(SmoothMovement.Smooth), dt));
    // Both ends of the blend normally lie inside the box already. The clamp matters when maxAmount
    // has shrunk since the last frame and the old lag lies outside the new limit.
    lagOffset = Vector3(0, Mathf::Clamp(lagOffset.y, -m, m), Mathf::Clamp(lagOffset.z, -m, m));
    transform()->localPosition = glidePosition + lagOffset;
}

void WeaponScript::cameraRecoilStep(float dt) {
    Transform* view = aimCamera.get();
    if (!view) return;  // no view of its own: the weapon is not turned by its own kick
    // camPos is only a target. A kick sets it away from rest for a moment, and this easing
    // produces the visible jerk and the return.
    view->localRotation =
        Quat::Slerp(view->localRotation, camPos, easing(static_cast<float>(CameraRecoil.smooth), dt));
}

void WeaponScript::triggerStep() {
    switch (GunType) {
        case gunType::MACHINE_GUN:
            if (fire && !isReload) {
                fireCadence();
            } else {
                if (GameObject* flash = machineGun.muzzleFlash.get()) flash->SetActive(false);
                if (FPScontroller* m = motor.get()) m->canRun = true;
            }
            if (isReload) canAim = false;
            break;
        case gunType::GRENADE_LAUNCHER:
            if (fire && !isReload)
                fireCadence();
            else if (FPScontroller* m = motor.get())
                m->canRun = true;
            break;
        case gunType::SHOTGUN:
            if (fire && !isReload)
                fireCadence();
            else if (FPScontroller* m = motor.get())
                m->canRun = true;
            // shotGunReload does not clear canAim itself. It is held false here for as long as the
            // reload runs, and finishMagazineReload gives it back.
            if (isReload) canAim = false;
            break;
        case gunType::KNIFE:
            break;
    }
}

void WeaponScript::inputStep() {
    // Aiming is a toggle: one press raises the sights and the next lowers them.
    if (input().touchMouseButtonDown(1) && canAim && !motorRunning()) aimed = !aimed;
    fire = input().touchMouseButton(0) && canFire && !singleFire;
    const bool pressed = input().touchMouseButtonDown(0);
    if (pressed && canFire && !isReload && singleFire) {
        // This is the knife's only way to swing, since triggerStep and fireCadence do nothing for
        // it. A knife template therefore needs singleFire set.
        if (GunType == gunType::KNIFE)
            startSequence(knifeOneShot(), "knife swing");
        else
            fireCadence();
    }
    if (GunType == gunType::MACHINE_GUN && !(pressed && singleFire))
        if (FPScontroller* m = motor.get()) m->canRun = true;
    // A hand reload needs rounds in reserve and a magazine that is not full. The launcher does not
    // answer the key, as its reload follows from its shots.
    if (input().touchKeyDown("r") && !isReload) {
        if (GunType == gunType::MACHINE_GUN && machineGun.clips >= 1 &&
            machineGun.bulletsLeft != machineGun.bulletsPerClip)
            startReload();
        else if (GunType == gunType::SHOTGUN && ShotGun.clips >= 1 &&
                 ShotGun.bulletsLeft != ShotGun.bulletsPerClip)
            startReload();
    }
}

// ---- cadence and shots ----

void WeaponScript::fireCadence() {
    float interval = 0;
    switch (GunType) {
        case gunType::MACHINE_GUN:
            if (machineGun.bulletsLeft == 0) return;
            interval = machineGun.fireRate;
            break;
        case gunType::SHOTGUN:
            if (ShotGun.bulletsLeft == 0) return;
            interval = ShotGun.fireRate;
            break;
        case gunType::GRENADE_LAUNCHER:
            if (grenadeLauncher.ammoCount <= 0 || !canFire) return;
            // The launcher has no fire rate of its own, so its reload time spaces the shots.
            // isReload usually holds it back longer, because that flag also covers
            // waitBeforeReload.
            interval = grenadeLauncher.reloadTime;
            break;
        case gunType::KNIFE:
            return;
    }
    const double now = time().time;
    // After a rest the first shot leaves at once, but never before the previous shot's interval has
    // passed: in frames longer than the interval, restarting from the frame's start would fire the
    // frame's overlap with the last one twice.
    if (nextFireTime < now - interval) nextFireTime = std::max(nextFireTime, now - time().deltaTime);
    // A zero interval would never leave the loop; such a weapon fires once per frame.
    const double step = std::max<double>(interval, 1e-4);
    // One frame may owe several shots. After a rest, with an interval of 0.05 and a frame of 0.12
    // s ending at 10.00, shots fall due at 9.88, 9.93 and 9.98, and the next waits for 10.03. The
    // magazine is checked before each shot, so a long frame cannot fire more rounds than are
    // loaded.
    while (nextFireTime < now && magazine() > 0) {
        switch (GunType) {
            case gunType::MACHINE_GUN:
                startSequence(machineGunOneShot(), "machine-gun shot");
                break;
            case gunType::SHOTGUN:
                startSequence(shotGunOneShot(), "shotgun shot");
                break;
            case gunType::GRENADE_LAUNCHER:
                startSequence(grenadeLauncherOneShot(), "grenade shot");
                break;
            case gunType::KNIFE:
                break;
        }
        nextFireTime += step;
        if (interval <= 0) break;
    }
}

GameObject* WeaponScript::spawnBullet(const std::string& templ, const Vector3& pos, const Quaternion& rot) {
    // Null tells the caller that nothing was spawned. The machine gun and the knife then skip
    // countShot, and with it the fire animation.
    if (templ.empty()) return nullptr;
    GameObject* b = world().instantiate(templ, pos, rot);
    if (b)
        for (auto* bullet : b->GetComponentsInChildren<Bullet>(true)) {
            // One template may hold several Bullet components, inactive ones included, and each of
            // them must carry the damage flag and the weapon's name.
            bullet->doDamage = true;
            bullet->sourceWeapon = weaponName;
        }
    return b;
}

Vector3 WeaponScript::GetCenterOfScreen() const {
    const Transform* view = aimView();
    const Vector3 dir = view->forward();
    Vector3 origin = view->position();
    const Transform* own = player.get() ? player->transform() : nullptr;
    // The 300 units are a budget shared by all passes. If the player's own shape is hit at 0.30,
    // the next ray starts 0.31 further on with 299.69 left; the extra 0.01 carries it past the
    // surface just hit.
    float left = 300;
    // The view sits inside its own character; a ray that grazes the character's own shape goes on.
    for (int i = 0; i < 4 && left > 0; ++i) {
        RaycastHit hit;
        if (!physics().raycast(origin, dir, hit, left)) break;
        const Transform* t = hit.collider->transform();
        if (!own || !(t == own || t->IsChildOf(own))) return hit.point;
        const float moved = hit.distance + 0.01f;
        origin += dir * moved;
        left -= moved;
    }
    // Measured from the view itself, not from the advanced origin, so that skipped hits do not
    // move the fallback point.
    return view->position() + dir * 100.0f;
}

void WeaponScript::playSound(const AudioClip& clip) {
    if (clip.empty()) return;
    // Fire and reload sounds share the weapon's one source, so the clip has to be set before every
    // Play.
    if (auto* source = GetComponent<AudioSource>()) {
        source->clip = clip;
        source->Play();
    }
}

void WeaponScript::relay() {
    if (WeaponSync_Catcher* c = wsc.get()) c->Fire();
}

void WeaponScript::recoilKick() {
    // The player's look is raised through the mouse look when one listens for the kick.
    if (GameObject* p = player.get())
        p->BroadcastMessage("Recoil", CameraRecoil.recoilPower, SendMessageOptions::DontRequireReceiver);
}

void WeaponScript::kickView(float hold) {
    if (!Recoil) return;
    recoilKick();
    startCameraKick(kickFor(GunType, CameraRecoil.shakeAmount, random()), hold);
}

Transform* WeaponScript::muzzle() {
    return firePoint.get() ? firePoint.get() : transform();
}

void WeaponScript::aimAtScreenCentre(Transform& fp) const {
    const Vector3 aimAt = GetCenterOfScreen();
    // A target practically on top of the fire point gives no direction to look along. The limit is
    // on the squared distance, so it stands for 0.0001 units, and below that the old rotation
    // stays.
    if (Vec3::SqrMagnitude(aimAt - fp.position()) > 1e-8f)
        fp.setRotation(Quat::LookRotation(aimAt - fp.position()));
}

void WeaponScript::finishMagazineReload(int& bulletsLeft, int& clips, int bulletsPerClip) {
    refillMagazine(bulletsLeft, clips, bulletsPerClip);
    noBullets = false;
    canAim = true;
    isReload = false;
    if (FPScontroller* mo = motor.get()) mo->canRun = true;
}

void WeaponScript::armReload() {
    // A wait already running is dropped first, so at most one automatic reload is pending and its
    // second starts afresh.
    pendingReload_.stop();
    pendingReload_ = startSequence(pendingReload(), "pending reload");
}

Sequence WeaponScript::pendingReload() {
    noBullets = true;
    co_await seconds(1);
    pendingReload_ = SequenceHandle();  // done waiting: the reload below must not stop this sequence
    // The state is tested again because it may have changed during the wait, and startReload
    // itself checks neither the magazine nor the reserve.
    if (!isReload && magazine() <= 0 && reserve() > 0) startReload();
}

void WeaponScript::startReload() {
    // A reload asked for by hand replaces the one that was waiting to start.
    pendingReload_.stop();
    switch (GunType) {
        case gunType::MACHINE_GUN:
            viewAnimation("Reloading", machineGun.reloadTime);
            reloads_.push_back(startSequence(machineGunReload(), "reload"));
            break;
        case gunType::SHOTGUN:
            viewAnimation("Reloading", ShotGun.reloadTime);
            reloads_.push_back(startSequence(shotGunReload(), "reload"));
            break;
        case gunType::GRENADE_LAUNCHER:
            viewAnimation("Reloading", grenadeLauncher.reloadTime);
            reloads_.push_back(startSequence(grenadeLauncherReload(), "reload"));
            break;
        case gunType::KNIFE:
            break;
    }
    // Finished handles are dropped here so the list does not grow with each reload. Running ones
    // must stay, or stopReloads could not reach them.
    std::erase_if(reloads_, [](const SequenceHandle& h) { return !h.running(); });
}

Sequence WeaponScript::machineGunOneShot() {
    Transform* fp = muzzle();
    // The fire point is turned only for the moment of the spawn. Without restoring its rotation,
    // it would keep the turn from each shot instead of its own pose on the weapon.
    const Quaternion saved = fp->rotation();
    aimAtScreenCentre(*fp);
    if (spawnBullet(machineGun.bullet, fp->position(), fp->rotation())) countShot();
    fp->setRotation(saved);
    lastShot = time().time;
    // The round is spent even when no bullet was spawned, and it has to be taken before the test
    // below can see that the magazine ran dry.
    machineGun.bulletsLeft -= 1;
    playSound(machineGun.fireSound);
    startSequence(muzzleFlashEffect(), "muzzle flash");
    kickView(0.05f);
    relay();
    if (machineGun.clips > 0 && machineGun.bulletsLeft == 0) armReload();
    // Nothing in this sequence waits, so the whole shot is one uninterrupted step and the cadence
    // loop finds the lowered count on its next pass.
    co_return;
}

Sequence WeaponScript::shotGunOneShot() {
    Transform* fp = muzzle();
    const Quaternion saved = fp->rotation();
    const Quaternion own = transform()->rotation();
    for (int i = 0; i < ShotGun.fractions; ++i) {
        // Each pellet gets its own random turn, based on the weapon's rotation and not on the
        // previous pellet's. An errorAngle of 3 keeps every axis within 3 degrees either way.
        fp->setRotation(Quat::Euler(random().insideUnitSphere() * ShotGun.errorAngle) * own);
        spawnBullet(ShotGun.bullet, fp->position(), fp->rotation());
    }
    countShot();
    fp->setRotation(saved);
    lastShot = time().time;
    playSound(ShotGun.fireSound);
    // The whole fan of pellets costs one round and counts as one shot.
    ShotGun.bulletsLeft -= 1;
    relay();
    startSequence(smokeEffect(), "smoke");
    kickView(0.1f);
    if (ShotGun.clips > 0 && ShotGun.bulletsLeft == 0) armReload();
    co_return;
}

Sequence WeaponScript::grenadeLauncherOneShot() {
    GrenadeLauncher& g = grenadeLauncher;
    // The round is taken at the trigger, before any launch delay: the cadence loop sees the count at
    // once, so one round launches one grenade however long the frame.
    g.ammoCount -= 1;
    // With a launch delay, the kick and the reload begin at the trigger and the grenade follows
    // later, even for the last round. Without one, the grenade leaves first and the reload starts
    // only if rounds remain.
    const bool delayed = g.shotDelay > 0;
    if (delayed) {
        kickView(0.1f);
        startReload();
        co_await seconds(g.shotDelay);
    }
    relay();
    // Looked up after the wait, so a delayed grenade leaves from where the fire point is at
    // launch, not where it was at the trigger.
    Transform* fp = muzzle();
    if (!g.projectile.empty())
        if (GameObject* grenade = world().instantiate(g.projectile, fp->position(), fp->rotation())) {
            if (auto* p = grenade->GetComponent<Projectile>()) {
                p->isRemote = false;
                p->sourceWeapon = weaponName;
            }
            if (auto* body = grenade->GetComponent<Rigidbody>())
                body->setVelocity(transform()->forward() * static_cast<float>(g.initialSpeed));
            // The grenade appears close to the player's own body, so each of its colliders is
            // paired with each of the player's and told to ignore it. Otherwise it could strike
            // its thrower on leaving.
            if (GameObject* root = player.get())
                for (Collider* mine : grenade->GetComponentsInChildren<Collider>(true))
                    for (Collider* theirs : root->GetComponentsInChildren<Collider>(true))
                        physics().ignoreCollision(*mine, *theirs);
            countShot();
        }
    lastShot = time().time;
    playSound(g.fireSound);
    if (!delayed) {
        kickView(0.1f);
        if (g.ammoCount > 0) startReload();
    }
}

Sequence WeaponScript::knifeOneShot() {
    // One swing at a time: a second press while the blade is on its way is no second hit.
    if (swingPending_ || time().time <= lastShot + knife.fireRate) co_return;
    swingPending_ = true;
    Transform* fp = muzzle();
    aimAtScreenCentre(*fp);
    playSound(knife.fireSound);
    relay();
    // Sound and relay have gone out at the press; only the hit waits. The fire point's pose is
    // read after the delay, so the hit appears where it is by then.
    if (knife.delayTime > 0) co_await seconds(knife.delayTime);
    if (spawnBullet(knife.bullet, fp->position(), fp->rotation())) countShot();
    // The interval counts from the hit, not from the press. With a delay of 0.3 and a fireRate of
    // 0.5, a press at 10.0 hits at 10.3 and the next swing is accepted after 10.8.
    lastShot = time().time;
    swingPending_ = false;
}

Sequence WeaponScript::machineGunReload() {
    aimed = false;
    isReload = true;
    canAim = false;
    playSound(machineGun.reloadSound);
    co_await seconds(machineGun.reloadTime);
    // Rounds move only here, after the full reload time, so a reload stopped during the wait
    // leaves magazine and reserve as they were.
    finishMagazineReload(machineGun.bulletsLeft, machineGun.clips, machineGun.bulletsPerClip);
}

Sequence WeaponScript::shotGunReload() {
    isReload = true;
    aimed = false;
    playSound(ShotGun.reloadSound);
    co_await seconds(ShotGun.reloadTime);
    finishMagazineReload(ShotGun.bulletsLeft, ShotGun.clips, ShotGun.bulletsPerClip);
}

Sequence WeaponScript::grenadeLauncherReload() {
    // Blocks firing through both waits, one second in all with the default 0.5 and 0.5. No rounds
    // are moved, since ammoCount was lowered at the shot.
    isReload = true;
    co_await seconds(grenadeLauncher.waitBeforeReload);
    aimed = false;
    playSound(grenadeLauncher.reloadSound);
    co_await seconds(grenadeLauncher.reloadTime);
    isReload = false;
}

// ---- effects ----

Sequence WeaponScript::muzzleFlashEffect() {
    GameObject* flash = machineGun.muzzleFlash.get();
    if (!flash) co_return;
    // A random turn about the flash's own x axis keeps successive flashes from looking alike.
    flash->transform()->Rotate(Vec3::left, static_cast<float>(random().Range(0, 359)), Space::Self);
    flash->SetActive(true);
    if (GameObject* light = machineGun.pointLight.get()) light->SetActive(true);
    co_await seconds(0.04);
    // Both references are resolved again after the wait, because the objects may have gone in the
    // meantime.
    if (GameObject* f = machineGun.muzzleFlash.get()) f->SetActive(false);
    if (GameObject* light = machineGun.pointLight.get()) light->SetActive(false);
}

Sequence WeaponScript::smokeEffect() {
    // With no smoke object yet, this allows one frame for it to appear and then looks again. If
    // there is still none, the rest has no effect.
    if (!ShotGun.smoke.get()) co_await nextFrame();
    if (GameObject* smoke = ShotGun.smoke.get()) smoke->SetActive(true);
    co_await seconds(0.3);
    if (GameObject* smoke = ShotGun.smoke.get()) smoke->SetActive(false);
}

Vector3 WeaponScript::kickFor(gunType type, float shakeAmount, Random& random) {
    const float s = shakeAmount;
    // x first, then y: the draws keep their order whatever the compiler does with arguments.
    if (type == gunType::MACHINE_GUN) {
        // A shakeAmount of 6 gives an upward turn of 0 to 6 degrees and a sideways one of up to 6
        // either way.
        const float x = random.Range(-s, 0.0f);
        const float y = random.Range(-s, s);
        return {x, y, 0};
    }
    // The other gun types kick harder and to one side: a shakeAmount of 6 turns the view up by 6
    // to 9 degrees and sideways by 2 to 3.
    const float x = random.Range(-1.5f * s, -s);
    const float y = random.Range(s / 3, s / 2);
    return {x, y, 0};
}

void WeaponScript::startCameraKick(Vector3 kick, float hold) {
    // A new kick replaces the one before, reset included: an older kick's reset must not cut the
    // newer kick short.
    kick_.stop();
    kick_ = startSequence(cameraKick(kick, hold), "recoil");
}

Sequence WeaponScript::cameraKick(Vector3 kick, float hold) {
    camPos = Quat::Euler(kick);
    // The hold decides how much of the kick is seen. With a smooth of 3, holding 0.05 s lets the
    // view cover about 14% of the turn before camPos goes back to rest, and 0.1 s about 26%.
    co_await seconds(hold);
    camPos = camDefaultRotation;
}

}  // namespace sk
